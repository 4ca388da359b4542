#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::platform {

using EnvironmentMap = std::map<std::string, std::string>;

/// Whether an inherited variable is dropped before a git child starts: git's
/// repository-local variables (the list `git rev-parse --local-env-vars`
/// prints), identity overrides and tracing. Any of them inherited from a hook
/// or an IDE terminal would point git at another repository or author.
bool isScrubbedGitVariable(std::string_view name);

/// The environment of a child: the inherited `environ` without the scrubbed
/// variables, then `base` over it, then `extra` over that (the caller wins).
EnvironmentMap childEnvironment(const EnvironmentMap& base, const EnvironmentMap& extra);

/// "NAME=value" entries for posix_spawn.
std::vector<std::string> environmentEntries(const EnvironmentMap& environment);

}  // namespace sorvane::platform
