/*
 * Splits remote addresses into parts and uses those parts to strip credentials, to bring two
 * remotes to a comparable form and to decide whether a remote may be given to git. The parser is
 * purely syntactic: it checks neither scheme names nor ports, so each caller tests the scheme and
 * authority it needs. Text that does not parse is still handled by every caller, each with its own
 * fallback. The functions share no state.
 */
#include "workspace/sync/RemoteURL.h"

#include "platform/text/Utf8.h"
#include "platform/text/PercentDecoding.h"

#include <algorithm>
#include <cctype>

namespace sorvane::workspace {

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    // Taking `unsigned char` matters: std::tolower is undefined for negative values, which bytes
    // above 0x7f are where char is signed.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool isSchemeCharacter(char c, bool first) {
    if (std::isalpha(static_cast<unsigned char>(c))) return true;
    if (first) return false;
    return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

std::string trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

bool ParsedRemoteURL::isHTTP() const {
    auto lower = lowered(scheme);
    return lower == "http" || lower == "https";
}

std::optional<ParsedRemoteURL> parseRemoteURL(std::string_view text) {
    for (char c : text) {
        // Space counts as a control character here, while bytes from 0x80 up pass, so UTF-8 text
        // can still parse.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
    }
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    // "git@host:x" fails at "@" and "/srv/a:b" at its first "/", but "host:x" passes with "host"
    // as its scheme. Callers therefore look at `hasAuthority` before treating the result as a real
    // address.
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isSchemeCharacter(text[i], i == 0)) return std::nullopt;
    }
    ParsedRemoteURL url;
    url.scheme = std::string(text.substr(0, colon));
    auto rest = text.substr(colon + 1);
    if (rest.starts_with("//")) {
        url.hasAuthority = true;
        rest.remove_prefix(2);
        auto end = rest.find_first_of("/?#");
        auto authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
        // The last "@" ends the user info, so "a@b@host" yields user "a@b" and host "host".
        auto at = authority.rfind('@');
        if (at != std::string_view::npos) {
            auto userinfo = authority.substr(0, at);
            authority = authority.substr(at + 1);
            // Split at the first colon, so a password may itself contain colons. Without a colon
            // `split` is npos, substr takes the whole text as the user, and the password stays
            // unset.
            auto split = userinfo.find(':');
            url.user = std::string(userinfo.substr(0, split));
            if (split != std::string_view::npos) url.password = std::string(userinfo.substr(split + 1));
        }
        // A bracketed IPv6 literal keeps its colons.
        auto portColon = authority.rfind(':');
        // A "]" after the last colon means that colon belongs to the literal: "[::1]" has no port,
        // while "[::1]:8080" gives port "8080" and host "[::1]".
        if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
            url.port = std::string(authority.substr(portColon + 1));
            authority = authority.substr(0, portColon);
        }
        url.host = std::string(authority);
    }
    auto suffixStart = rest.find_first_of("?#");
    url.path = std::string(rest.substr(0, suffixStart));
    if (suffixStart != std::string_view::npos) url.suffix = std::string(rest.substr(suffixStart));
    return url;
}

namespace {

// An http(s) address that does not parse (a space or a control character in
// it) still loses the user name and password of its authority.
std::optional<std::string> httpRemoteWithoutUserinfo(std::string_view remote) {
    const auto separator = remote.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    const auto scheme = lowered(remote.substr(0, separator));
    if (scheme != "http" && scheme != "https") return std::nullopt;
    const auto authorityStart = separator + 3;
    // With no delimiter the search returns npos, and the minimum turns that into the end of the
    // text.
    const auto authorityEnd = std::min(remote.find_first_of("/?#", authorityStart), remote.size());
    const auto at = remote.substr(authorityStart, authorityEnd - authorityStart).rfind('@');
    if (at == std::string_view::npos) return std::string(remote);
    return std::string(remote.substr(0, authorityStart)) + std::string(remote.substr(authorityStart + at + 1));
}

}  // namespace

std::string remoteURLWithoutCredentials(std::string_view remote) {
    auto url = parseRemoteURL(remote);
    if (!url) {
        // Tried before percent-decoding, because the http(s) form must lose its user info and is
        // otherwise kept as written.
        if (auto stripped = httpRemoteWithoutUserinfo(remote)) return *stripped;
        return platform::percentDecodedUtf8(remote).value_or(std::string(remote));
    }
    // An ssh address leaves here with its user name, which the login needs.
    if (!url->isHTTP() || !url->hasAuthority) return std::string(remote);
    std::string out = url->scheme + "://" + url->host;
    if (url->port) out += ":" + *url->port;
    return out + url->path + url->suffix;
}

std::string normalizedRemoteURL(std::string_view remote) {
    auto text = trimmed(remote);
    text = platform::percentDecodedUtf8(text).value_or(text);
    if (auto url = parseRemoteURL(text); url && url->isHTTP() && !url->host.empty()) {
        text = lowered(url->scheme) + "://" + lowered(url->host) + url->path;
    }
    for (std::string_view suffix : {"/", ".git", "/.git"}) {
        while (text.size() >= suffix.size() && text.ends_with(suffix)) text.resize(text.size() - suffix.size());
    }
    return lowered(text);
}

bool isAcceptedRemote(std::string_view remote) {
    if (remote.empty() || remote.front() == '-') return false;
    for (char c : remote) {
        // Unlike the parser, this lets a space through, so an scp-style path may contain one.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    // An absolute folder path (a backup drive, a mounted share): git reads
    // it as a local repository, never as a helper or an option.
    if (remote.front() == '/') return true;
    // git reads "<transport>::<address>" as a remote helper, "ext::" runs a
    // command: refuse it wherever it appears before the path.
    auto slash = remote.find('/');
    auto helper = remote.find("::");
    if (helper != std::string_view::npos && (slash == std::string_view::npos || helper < slash)) return false;
    if (auto url = parseRemoteURL(remote); url && url->hasAuthority) {
        auto scheme = lowered(url->scheme);
        // A host starting with "-" could be taken for an option by the program git starts to
        // connect.
        if (scheme == "https" || scheme == "http" || scheme == "ssh" || scheme == "git") return !url->host.empty() && url->host.front() != '-';
        return scheme == "file";
    }
    // scp-style: [user@]host:path, no slash before the colon.
    auto colon = remote.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    // "./a:b" has its slash before the colon, which makes it a relative path rather than a host.
    if (slash != std::string_view::npos && slash < colon) return false;
    auto host = remote.substr(0, colon);
    if (auto at = host.rfind('@'); at != std::string_view::npos) host = host.substr(at + 1);
    // "git@host:repo" passes with host "host"; "git@host:" fails because nothing follows the
    // colon.
    return !host.empty() && host.front() != '-' && colon + 1 < remote.size();
}

}  // namespace sorvane::workspace
