#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// The launch arguments of the model self test.
struct SelfTestArguments {
    std::filesystem::path modelDir;
    std::optional<std::filesystem::path> seedDir;
    /// The "--roles" words as given (empty pieces dropped, not trimmed), or
    /// "embed" and "generate".
    std::vector<std::string> roleWords;
    bool quitDuringGeneration = false;

    bool selects(const std::string& word) const;

    /// An option's value is the argument after its first occurrence; an option
    /// that comes last counts as absent. Paths are taken as they stand.
    static SelfTestArguments parse(const std::vector<std::string>& arguments, const std::filesystem::path& defaultModelDir);
};

}  // namespace sorvane::workspace
