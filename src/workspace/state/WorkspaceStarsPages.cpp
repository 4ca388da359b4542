/*
 * Finds the repository address in the header of a note and tests whether an address is a plain
 * GitHub repository page. The two functions do not call each other: the address comes out of the
 * note as written, and only validatedRepositoryPageURL establishes its scheme, host and path form.
 * Both answer a failure with nothing.
 */
#include "workspace/state/WorkspaceStarsPages.h"

#include "platform/files/FileReading.h"
#include "workspace/state/detail/WorkspaceText.h"

#include <glib.h>

#include <memory>
#include <vector>

namespace sorvane::workspace {

namespace {

// White space other than line breaks: the Unicode space separators and the tab.
std::string_view trimmedSpaces(std::string_view text)
{
    auto isSpace = [](gunichar c) { return c == '\t' || g_unichar_type(c) == G_UNICODE_SPACE_SEPARATOR; };
    while (!text.empty()) {
        // GLib decodes without checking here, so the text must be valid UTF-8;
        // repositoryURLFromNoteHeader validates its bytes before trimming.
        const gunichar c = g_utf8_get_char(text.data());
        if (!isSpace(c)) break;
        text.remove_prefix(g_utf8_next_char(text.data()) - text.data());
    }
    while (!text.empty()) {
        // Steps back to the start of the last character, so a space of several bytes, such as
        // U+3000 with three, is removed whole.
        const char* last = g_utf8_find_prev_char(text.data(), text.data() + text.size());
        if (!last || !isSpace(g_utf8_get_char(last))) break;
        text.remove_suffix(text.data() + text.size() - last);
    }
    return text;
}

}  // namespace

std::optional<std::string> validatedRepositoryPageURL(const std::optional<std::string>& url)
{
    if (!url) return std::nullopt;
    // Owns the parsed URI; the scheme, host and path read below belong to it and stay valid only
    // while it lives.
    std::unique_ptr<GUri, decltype(&g_uri_unref)> parsed(g_uri_parse(url->c_str(), G_URI_FLAGS_NONE, nullptr),
                                                         &g_uri_unref);
    if (!parsed) return std::nullopt;
    const char* scheme = g_uri_get_scheme(parsed.get());
    const char* host = g_uri_get_host(parsed.get());
    if (!scheme || detail::lowercasedRoot(scheme) != "https") return std::nullopt;
    if (!host || detail::lowercasedRoot(host) != "github.com") return std::nullopt;
    // GLib reports -1 when no port is given, so an address with a port written out is refused.
    if (g_uri_get_userinfo(parsed.get()) || g_uri_get_port(parsed.get()) != -1 || g_uri_get_query(parsed.get()) ||
        g_uri_get_fragment(parsed.get())) {
        return std::nullopt;
    }
    std::string_view path = g_uri_get_path(parsed.get());
    if (path.empty() || path.front() != '/') return std::nullopt;
    path.remove_prefix(1);
    // Drops a single trailing slash: "/owner/name/" passes, while "/owner/name//" leaves "name/"
    // and fails below.
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view owner = path.substr(0, slash);
    const std::string_view name = path.substr(slash + 1);
    for (auto part : {owner, name}) {
        // A slash left in the name means a deeper page, so "/owner/name/issues" is refused.
        if (part.empty() || part == "." || part == ".." || part.find('/') != std::string_view::npos) return std::nullopt;
    }
    return url;
}

std::optional<std::string> repositoryURLFromNoteHeader(const std::filesystem::path& file, std::int64_t byteLimit)
{
    // A negative limit would turn into a huge unsigned one in the cast below.
    if (byteLimit <= 0) return std::nullopt;
    // Only a regular file: the note may have been swapped for a pipe, which
    // would keep this read waiting for a writer, since the library scan.
    const auto read = platform::readFilePrefix(file, static_cast<std::uint64_t>(byteLimit));
    if (!read) return std::nullopt;
    const std::string& bytes = read.value();
    if (bytes.empty() || !g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) {
        return std::nullopt;
    }
    constexpr std::string_view kMarker = "- GitHub：";
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        // When no line feed is left, `end` is npos and substr takes the whole rest, so an
        // unterminated last line is read too.
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty()) continue;
        line = trimmedSpaces(line);
        // The rule ends the header, so a matching line in the body below it is not taken.
        if (line == "---") return std::nullopt;
        if (line.starts_with(kMarker)) {
            std::string_view value = trimmedSpaces(line.substr(kMarker.size()));
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            if (value.empty()) return std::nullopt;
            return std::string(value.substr(0, value.find(' ')));
        }
    }
    return std::nullopt;
}

}  // namespace sorvane::workspace
