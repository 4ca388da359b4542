/*
 * Files secrets in the desktop keyring through SecretServicePasswords and translates its outcomes
 * into the store's own results. Service and account select the item in each call, and the error
 * code is passed on with the name of the operation that failed.
 */
#include "workspace/library/KeychainCredentialStore.h"

#include "platform/paths/ApplicationID.h"
#include "platform/text/Utf8.h"

namespace sorvane::workspace {

std::string KeychainCredentialStore::schemaName() { return std::string(platform::kApplicationID) + ".Password"; }

KeychainCredentialStore::KeychainCredentialStore(Accessibility accessibility)
    : accessibility_(accessibility), passwords_(schemaName())
{
}

CredentialStatus KeychainCredentialStore::save(std::string_view value, std::string_view service,
                                               std::string_view account)
{
    // The label is display text, such as "Sorvane: sync (main)" for service "sync" and account
    // "main"; lookup and clear do not use it.
    const std::string label = "Sorvane: " + std::string(service) + " (" + std::string(account) + ")";
    if (const auto error = passwords_.store(label, service, account, value)) {
        return CredentialStoreError::keychainFailure("save", error->code);
    }
    return {};
}

CredentialLoad KeychainCredentialStore::load(std::string_view service, std::string_view account)
{
    auto found = passwords_.lookup(service, account);
    if (const auto* error = std::get_if<platform::SecretServiceError>(&found.outcome)) {
        return CredentialStoreError::keychainFailure("load", error->code);
    }
    auto* text = std::get_if<std::string>(&found.outcome);
    // An outcome that is neither an error nor text means no item matched, which is a success
    // without a value.
    if (!text) return std::optional<std::string>{};
    // Checked before the text is handed out, so callers can rely on a loaded secret being valid
    // UTF-8.
    if (!platform::isValidUtf8(*text)) return CredentialStoreError::unexpectedData();
    return std::optional<std::string>{std::move(*text)};
}

CredentialStatus KeychainCredentialStore::remove(std::string_view service, std::string_view account)
{
    if (const auto error = passwords_.clear(service, account)) {
        // The operation is named "delete" here although the method is remove; the name appears in
        // the error's message and counts in its comparison.
        return CredentialStoreError::keychainFailure("delete", error->code);
    }
    return {};
}

}  // namespace sorvane::workspace
