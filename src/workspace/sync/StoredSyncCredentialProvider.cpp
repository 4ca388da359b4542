/*
 * Reads the stored token from the credential store on each request and pairs it with a fixed user
 * name.
 */
#include "workspace/sync/StoredSyncCredentialProvider.h"

#include "workspace/library/WorkspaceCredentialKeys.h"

namespace sorvane::workspace {

asio::awaitable<std::optional<SyncCredential>> StoredSyncCredentialProvider::credentials(std::string) {
    std::optional<SyncCredential> credential;
    if (store_) {
        const auto key = syncTokenCredential();
        auto loaded = store_->load(key.service, key.account);
        // Checked in this order: the load succeeded, it holds a value, the value is not empty.
        if (loaded && loaded.value() && !loaded.value()->empty()) {
            credential = SyncCredential{"x-access-token", *loaded.value()};
        }
    }
    co_return credential;
}

}  // namespace sorvane::workspace
