#pragma once

#include "workspace/library/CredentialKey.h"

#include <array>

namespace sorvane::workspace {

/// The summary service's API key: "<application id>.summaries", "remote-api-key".
CredentialKey summaryAPIKeyCredential();
/// The HTTPS token of the sync remote: "<application id>.sync", "https-remote".
CredentialKey syncTokenCredential();
/// The GitHub token of the stars import: "<application id>.stars", "github-pat".
CredentialKey starsTokenCredential();

/// The three, in that order.
std::array<CredentialKey, 3> workspaceCredentialKeys();

}  // namespace sorvane::workspace
