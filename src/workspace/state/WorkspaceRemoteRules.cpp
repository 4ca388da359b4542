#include "workspace/state/WorkspaceRemoteRules.h"

#include "workspace/state/detail/WorkspaceText.h"
#include "workspace/sync/RemoteURL.h"

namespace sorvane::workspace {

std::optional<std::string> usableRemote(std::string_view text)
{
    const std::string_view trimmed = detail::trimmedWhitespaceAndNewlines(text);
    if (trimmed.empty() || !isAcceptedRemote(trimmed)) return std::nullopt;
    if (auto parsed = parseRemoteURL(trimmed); parsed && parsed->password) return std::nullopt;
    return std::string(trimmed);
}

bool syncCredentialsApply(std::string_view cloneRemote, std::string_view syncRemote)
{
    const auto clone = parseRemoteURL(detail::trimmedWhitespaceAndNewlines(cloneRemote));
    const auto sync = parseRemoteURL(detail::trimmedWhitespaceAndNewlines(syncRemote));
    if (!clone || !sync || !clone->hasAuthority || !sync->hasAuthority || clone->host.empty()) return false;
    return detail::lowercasedRoot(clone->scheme) == detail::lowercasedRoot(sync->scheme) &&
           detail::lowercasedRoot(clone->host) == detail::lowercasedRoot(sync->host);
}

}  // namespace sorvane::workspace
