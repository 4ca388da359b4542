#pragma once

#include <string>
#include <vector>

namespace sorvane::workspace {

/// Author and committer of the commits sync makes.
struct GitIdentity {
    std::string name;
    std::string email;

    /// "-c", "user.name=" + name, "-c", "user.email=" + email: the identity
    /// for one git call, with no configuration written. Values stay single
    /// arguments, unquoted.
    std::vector<std::string> configArguments() const;
    bool operator==(const GitIdentity&) const = default;
};

}  // namespace sorvane::workspace
