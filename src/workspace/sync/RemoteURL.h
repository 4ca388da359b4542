#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::workspace {

/// A remote address split the way URL parsers do: "scheme:" then, after
/// "//", an authority of [user[:password]@]host[:port], then the rest.
struct ParsedRemoteURL {
    std::string scheme;  // as written
    bool hasAuthority = false;
    std::optional<std::string> user;      // as written (percent-escapes kept)
    std::optional<std::string> password;  // as written
    std::string host;
    std::optional<std::string> port;
    std::string path;    // from the first "/" after the authority, up to "?" or "#"
    std::string suffix;  // query and fragment, with their "?" / "#"

    /// Lower-cased scheme is http or https.
    bool isHTTP() const;
};

/// Nothing when the text has no scheme (an scp-style "user@host:path", a bare
/// path) or contains white space or control characters.
std::optional<ParsedRemoteURL> parseRemoteURL(std::string_view text);


/// The remote as git is told about it (origin added, clone): user name and
/// password removed from http and https addresses; an address without a scheme
/// is percent-decoded; any other scheme is unchanged.
std::string remoteURLWithoutCredentials(std::string_view remote);

/// The form two remotes are compared in: http(s) reduced to scheme, host and
/// path, trailing "/", ".git" and "/.git" stripped, all lower-cased.
std::string normalizedRemoteURL(std::string_view remote);

/// Whether sync may hand this remote to git: https, http, ssh, git and file
/// addresses, absolute folder paths and scp-style "[user@]host:path" (a
/// relative path is refused: git would resolve it against whichever folder
/// it runs in). Never git's transport syntax
/// ("ext::cmd", "fd::"), a leading "-" (read as an option), or control
/// characters.
bool isAcceptedRemote(std::string_view remote);

}  // namespace sorvane::workspace
