/*
 * Reads the self test's options by searching the argument list afresh for each one, so their order
 * is free and unknown words are passed over. The resulting roleWords are what selects() later
 * compares, by exact match.
 */
#include "workspace/models/selftest/SelfTestArguments.h"

#include <algorithm>

namespace sorvane::workspace {

namespace {

std::optional<std::string> valueOf(const std::vector<std::string>& arguments, const std::string& option) {
    const auto found = std::find(arguments.begin(), arguments.end(), option);
    if (found == arguments.end() || found + 1 == arguments.end()) return std::nullopt;
    return *(found + 1);
}

}  // namespace

bool SelfTestArguments::selects(const std::string& word) const {
    return std::find(roleWords.begin(), roleWords.end(), word) != roleWords.end();
}

SelfTestArguments SelfTestArguments::parse(const std::vector<std::string>& arguments,
                                           const std::filesystem::path& defaultModelDir) {
    SelfTestArguments out;
    out.modelDir = valueOf(arguments, "--model-dir").value_or(defaultModelDir.string());
    if (const auto seed = valueOf(arguments, "--seed-dir")) out.seedDir = std::filesystem::path(*seed);
    if (const auto roles = valueOf(arguments, "--roles")) {
        std::size_t start = 0;
        // find() gives npos after the last comma, and min() turns that into the length. For "a,,b"
        // the pieces start at 0, 2 and 3, the empty one is dropped, and start = 5 ends the loop.
        // An empty list leaves roleWords empty, so no role is selected.
        while (start <= roles->size()) {
            const std::size_t comma = std::min(roles->find(',', start), roles->size());
            if (comma > start) out.roleWords.push_back(roles->substr(start, comma - start));
            start = comma + 1;
        }
    } else {
        out.roleWords = {"embed", "generate"};
    }
    out.quitDuringGeneration =
        std::find(arguments.begin(), arguments.end(), "--quit-during-generation") != arguments.end();
    return out;
}

}  // namespace sorvane::workspace
