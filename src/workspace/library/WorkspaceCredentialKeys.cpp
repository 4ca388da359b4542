/*
 * Builds the fixed keys under which the workspace's secrets are filed, prefixing each suffix with
 * the application ID.
 */
#include "workspace/library/WorkspaceCredentialKeys.h"

#include "platform/paths/ApplicationID.h"

#include <string>

namespace sorvane::workspace {
namespace {

// Suffix and account together identify an entry, so changing either leaves a secret stored earlier
// under a key nobody asks for.
CredentialKey keyOf(std::string_view suffix, std::string account)
{
    return CredentialKey{std::string(platform::kApplicationID) + std::string(suffix), std::move(account)};
}

}  // namespace

CredentialKey summaryAPIKeyCredential() { return keyOf(".summaries", "remote-api-key"); }
CredentialKey syncTokenCredential() { return keyOf(".sync", "https-remote"); }
CredentialKey starsTokenCredential() { return keyOf(".stars", "github-pat"); }

std::array<CredentialKey, 3> workspaceCredentialKeys()
{
    return {summaryAPIKeyCredential(), syncTokenCredential(), starsTokenCredential()};
}

}  // namespace sorvane::workspace
