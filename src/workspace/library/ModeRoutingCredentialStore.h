#pragma once

#include "workspace/library/CredentialKey.h"
#include "workspace/library/CredentialStore.h"
#include "workspace/library/InMemoryCredentialStore.h"
#include "workspace/library/SettingsStore.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace sorvane::workspace {

/// What switching to session-only storage did to the persistent store's
/// items, for the settings pane to show: nothing is wiped silently.
struct CredentialWipeReport {
    /// Keys whose stored secret was deleted.
    std::vector<CredentialKey> removed;
    /// Keys that could not be checked or deleted, with the error; the switch
    /// happened all the same.
    std::vector<std::pair<CredentialKey, CredentialStoreError>> failed;

    bool operator==(const CredentialWipeReport&) const = default;
};

/// The workspace's one credential store: sends each request to the
/// persistent store or to a session store of its own, by the user's
/// credential mode. The lock guards only the mode; store calls run outside
/// it, so a slow keyring never blocks activeStore or setMode, and a call
/// that took a store before a concurrent setMode completes on that store.
/// Any thread.
class ModeRoutingCredentialStore final : public CredentialStore {
public:
    ModeRoutingCredentialStore(std::shared_ptr<CredentialStore> keychain, SettingsStore::CredentialMode mode);

    /// The session store in session mode, else the persistent one.
    std::shared_ptr<CredentialStore> activeStore() const;
    SettingsStore::CredentialMode mode() const;

    /// Switches the mode. Entering session mode from keychain mode deletes
    /// the three workspace secrets (summary key, sync token, GitHub token,
    /// in that order) from the persistent store, each on its own, and
    /// reports which were deleted and which failed; failures never stop the
    /// switch. Leaving session mode moves and deletes nothing: the session's
    /// values stay until session mode comes back. Any other switch reports
    /// nothing.
    CredentialWipeReport setMode(SettingsStore::CredentialMode mode);

    CredentialStatus save(std::string_view value, std::string_view service, std::string_view account) override;
    CredentialLoad load(std::string_view service, std::string_view account) override;
    /// Deletes from the active store (its error is returned and nothing else
    /// happens), then from the other one as well: in session mode from the
    /// persistent store, ignoring its errors; in keychain mode from the
    /// session store.
    CredentialStatus remove(std::string_view service, std::string_view account) override;

private:
    mutable std::mutex lock_;
    std::shared_ptr<CredentialStore> keychain_;
    std::shared_ptr<InMemoryCredentialStore> session_;
    SettingsStore::CredentialMode mode_;
};

}  // namespace sorvane::workspace
