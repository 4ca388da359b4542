#include "app/launch/LaunchArguments.h"

#include <algorithm>

namespace sorvane::app {

bool isModelRuntimeSelfTestLaunch(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::string& argument) { return argument == kModelRuntimeSelfTestArgument; });
}

}  // namespace sorvane::app
