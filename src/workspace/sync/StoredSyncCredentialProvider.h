#pragma once

#include "workspace/library/CredentialStore.h"
#include "workspace/sync/SyncCredentialProviding.h"

#include <memory>

namespace sorvane::workspace {

/// The sync credentials the user stored: the HTTPS token kept under
/// ("<application id>.sync", "https-remote"), handed to git as the user
/// "x-access-token". The workspace gives it the mode-routing store.
class StoredSyncCredentialProvider final : public SyncCredentialProviding {
public:
    explicit StoredSyncCredentialProvider(std::shared_ptr<CredentialStore> store) : store_(std::move(store)) {}

    /// Ignores the remote. Nothing for an empty, missing or unreadable token;
    /// never fails. The store is read on the caller's thread.
    asio::awaitable<std::optional<SyncCredential>> credentials(std::string remoteURL) override;

private:
    std::shared_ptr<CredentialStore> store_;
};

}  // namespace sorvane::workspace
