/*
 * Decides which remote addresses may be handed to git and when the sync credentials may accompany
 * a clone. The password functions search the text by hand, while the credential check compares
 * parsed addresses. usableRemote joins the acceptance test with the password test; nothing keeps
 * state between calls.
 */
#include "workspace/state/WorkspaceRemoteRules.h"

#include "workspace/state/detail/WorkspaceText.h"
#include "workspace/sync/RemoteURL.h"

namespace sorvane::workspace {

bool remoteHoldsPassword(std::string_view text)
{
    // The authority as the URL parser splits it, but read also where the
    // parser gives up (a space in the address), so no password slips past.
    const std::string_view trimmed = detail::trimmedWhitespaceAndNewlines(text);
    const auto colon = trimmed.find(':');
    // An scp-style address such as "git@host:dir" stops here, since no "//" follows its first
    // colon.
    if (colon == std::string_view::npos || trimmed.substr(colon + 1, 2) != "//") return false;
    std::string_view authority = trimmed.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const auto at = authority.rfind('@');
    // Only a colon before the "@" counts; one after it introduces a port.
    return at != std::string_view::npos && authority.substr(0, at).find(':') != std::string_view::npos;
}

std::string remoteWithoutPassword(std::string_view text)
{
    // The authority found as remoteHoldsPassword finds it, cut out of the
    // text as typed.
    const std::string_view trimmed = detail::trimmedWhitespaceAndNewlines(text);
    const auto colon = trimmed.find(':');
    if (colon == std::string_view::npos || trimmed.substr(colon + 1, 2) != "//") return std::string(text);
    const auto authorityStart = static_cast<std::size_t>(trimmed.data() - text.data()) + colon + 3;
    std::string_view authority = text.substr(authorityStart);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(text);
    const auto user = authority.substr(0, at);
    const auto passwordColon = user.find(':');
    if (passwordColon == std::string_view::npos) return std::string(text);
    std::string kept(text.substr(0, authorityStart));
    if (passwordColon > 0) kept.append(user.substr(0, passwordColon)).append("@");
    kept.append(text.substr(authorityStart + at + 1));
    return kept;
}

std::optional<std::string> usableRemote(std::string_view text)
{
    const std::string_view trimmed = detail::trimmedWhitespaceAndNewlines(text);
    if (trimmed.empty() || !isAcceptedRemote(trimmed)) return std::nullopt;
    if (remoteHoldsPassword(trimmed)) return std::nullopt;
    return std::string(trimmed);
}

bool syncCredentialsApply(std::string_view cloneRemote, std::string_view syncRemote)
{
    const auto clone = parseRemoteURL(detail::trimmedWhitespaceAndNewlines(cloneRemote));
    const auto sync = parseRemoteURL(detail::trimmedWhitespaceAndNewlines(syncRemote));
    // Two empty hosts would compare equal below, so an empty clone host is refused first.
    if (!clone || !sync || !clone->hasAuthority || !sync->hasAuthority || clone->host.empty()) return false;
    return detail::lowercasedRoot(clone->scheme) == detail::lowercasedRoot(sync->scheme) &&
           detail::lowercasedRoot(clone->host) == detail::lowercasedRoot(sync->host);
}

}  // namespace sorvane::workspace
