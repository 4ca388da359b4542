#pragma once

#include "workspace/library/CredentialStore.h"

#include "platform/keychain/SecretServicePasswords.h"

namespace sorvane::workspace {

/// Secrets in the user's Secret Service (the desktop keyring), one item per
/// service and account under the application's schema. Calls block on the
/// session bus: keep them off the main thread. Any thread.
class KeychainCredentialStore final : public CredentialStore {
public:
    /// When the stored items may be read. The Secret Service has no such
    /// setting (a collection is readable while it is unlocked and never
    /// leaves the machine by itself), so both behave alike here.
    enum class Accessibility { whenUnlockedThisDeviceOnly, whenUnlocked };

    explicit KeychainCredentialStore(Accessibility accessibility = Accessibility::whenUnlockedThisDeviceOnly);

    Accessibility accessibility() const { return accessibility_; }

    /// Replaces the item in one step: a failed save keeps the earlier secret.
    /// A failure is keychainFailure("save", GError code).
    CredentialStatus save(std::string_view value, std::string_view service, std::string_view account) override;
    /// Nothing when no item matches; a secret that is not UTF-8 is
    /// unexpectedData; a failure is keychainFailure("load", GError code).
    CredentialLoad load(std::string_view service, std::string_view account) override;
    /// No matching item is success; a failure is keychainFailure("delete", GError code).
    CredentialStatus remove(std::string_view service, std::string_view account) override;

    /// The schema name the items are filed under.
    static std::string schemaName();

private:
    Accessibility accessibility_;
    platform::SecretServicePasswords passwords_;
};

}  // namespace sorvane::workspace
