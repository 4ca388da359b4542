#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::workspace {

/// Whether `text` (trimmed) is a URL whose user information carries a
/// password, also when the address holds characters a URL may not.
bool remoteHoldsPassword(std::string_view text);

/// `text` with the password of its URL's user information taken out (the
/// user name stays; the "@" goes when no user name is left); any other text
/// unchanged, white space included.
std::string remoteWithoutPassword(std::string_view text);

/// The remote address sync and clone may hand to git: `text` trimmed of white
/// space and line breaks, when it is an accepted remote (https, http, ssh,
/// git, file or scp-style; never git's transport syntax such as "ext::" nor a
/// leading "-") and carries no password. Else nothing.
std::optional<std::string> usableRemote(std::string_view text);

/// Whether the sync credentials may go with a clone of `cloneRemote`: only
/// when its scheme and host (case-insensitive) are those of the sync remote
/// `syncRemote`, so another host never receives the token.
bool syncCredentialsApply(std::string_view cloneRemote, std::string_view syncRemote);

}  // namespace sorvane::workspace
