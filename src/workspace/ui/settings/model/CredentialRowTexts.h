#pragma once

#include "workspace/library/ModeRoutingCredentialStore.h"

#include <string>

namespace sorvane::workspace {

inline constexpr const char* kStoredSecretPlaceholder = "已保存（输入可替换）";

/// The secret field's placeholder: "已保存（输入可替换）" while a secret is
/// stored, else the row's own prompt.
std::string secretPlaceholder(bool stored, const std::string& emptyPrompt);

/// "保存" is enabled once the input holds more than spaces and tabs.
bool canSaveSecret(const std::string& input);

/// The user-facing name of one of the workspace's three secrets.
std::string credentialDisplayName(const CredentialKey& key);

/// The question asked before switching to session-only storage; it names
/// the three secrets that leave the system keyring.
std::string sessionModeConfirmationText();

/// What the switch did: the secrets removed from the keyring, and those it
/// could not check or remove with their errors.
std::string credentialWipeReportText(const CredentialWipeReport& report);

}  // namespace sorvane::workspace
