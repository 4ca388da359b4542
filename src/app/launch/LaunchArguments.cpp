/*
 * Recognises the self-test launch and rewrites the file names after "--" for the option parser.
 */
#include "app/launch/LaunchArguments.h"

#include <algorithm>

namespace sorvane::app {

bool isModelRuntimeSelfTestLaunch(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::string& argument) { return argument == kModelRuntimeSelfTestArgument; });
}

std::vector<std::string> withFilesAfterEndOfOptions(std::vector<std::string> arguments) {
    // The search skips the program path; an empty list has nothing to skip.
    const auto end = std::find(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(), "--");
    if (end == arguments.end()) return arguments;
    for (auto file = end + 1; file != arguments.end(); ++file) {
        if (file->starts_with('-')) file->insert(0, "./");
    }
    // Erased last, because erasing invalidates the loop's iterators. "app -- -a b" ends as "app
    // ./-a b".
    arguments.erase(end);
    return arguments;
}

}  // namespace sorvane::app
