/*
 * Builds the environment handed to a child process. Inherited variables pass through a filter that
 * drops git's own, two further maps are laid over the rest, and the result can be flattened into
 * strings for spawning.
 */
#include "platform/process/ChildEnvironment.h"

#include <array>

extern char** environ;

namespace sorvane::platform {

namespace {

constexpr std::array<std::string_view, 16> localGitVariables = {
    "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_CONFIG", "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT",
    "GIT_OBJECT_DIRECTORY", "GIT_DIR", "GIT_WORK_TREE", "GIT_IMPLICIT_WORK_TREE", "GIT_GRAFT_FILE",
    "GIT_INDEX_FILE", "GIT_NO_REPLACE_OBJECTS", "GIT_REPLACE_REF_BASE", "GIT_PREFIX",
    "GIT_INTERNAL_SUPER_PREFIX", "GIT_SHALLOW_FILE", "GIT_COMMON_DIR"};

// Matched by their beginning because the names are open-ended: GIT_CONFIG_KEY_0, GIT_CONFIG_KEY_1
// and so on, or GIT_TRACE itself and GIT_TRACE_PACKET.
constexpr std::array<std::string_view, 5> scrubbedPrefixes = {"GIT_AUTHOR_", "GIT_COMMITTER_", "GIT_TRACE",
                                                              "GIT_CONFIG_KEY_", "GIT_CONFIG_VALUE_"};

}  // namespace

bool isScrubbedGitVariable(std::string_view name) {
    for (auto local : localGitVariables) {
        if (name == local) return true;
    }
    for (auto prefix : scrubbedPrefixes) {
        if (name.starts_with(prefix)) return true;
    }
    return false;
}

EnvironmentMap childEnvironment(const EnvironmentMap& base, const EnvironmentMap& extra) {
    EnvironmentMap result;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        // Entries with no equals sign or no name cannot be stored as a pair. The split is at the
        // first sign, so A=b=c becomes A with the value b=c.
        if (equals == std::string_view::npos || equals == 0) continue;
        auto name = text.substr(0, equals);
        if (isScrubbedGitVariable(name)) continue;
        result.insert_or_assign(std::string(name), std::string(text.substr(equals + 1)));
    }
    // These two maps are not filtered, so a caller can still set a git variable on purpose.
    for (const auto& [name, value] : base) result.insert_or_assign(name, value);
    for (const auto& [name, value] : extra) result.insert_or_assign(name, value);
    return result;
}

std::vector<std::string> environmentEntries(const EnvironmentMap& environment) {
    std::vector<std::string> entries;
    entries.reserve(environment.size());
    for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
    return entries;
}

}  // namespace sorvane::platform
