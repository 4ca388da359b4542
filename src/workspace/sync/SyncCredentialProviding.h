#pragma once

#include <asio/awaitable.hpp>

#include <optional>
#include <string>

namespace sorvane::workspace {

/// A user name and password (a token in practice) for an HTTPS remote.
struct SyncCredential {
    std::string username;
    std::string password;
    bool operator==(const SyncCredential&) const = default;
};

/// Source of HTTPS credentials for git calls that reach the remote. Asked
/// only for TLS remotes; never fails (nothing when it has none).
class SyncCredentialProviding {
public:
    virtual ~SyncCredentialProviding() = default;
    virtual asio::awaitable<std::optional<SyncCredential>> credentials(std::string remoteURL) = 0;
};

}  // namespace sorvane::workspace
