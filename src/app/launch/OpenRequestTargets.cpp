/*
 * Sorts the text by how it begins into a plain path, a project-folder URL or a "file" URI. Each
 * form ends in absolutePath, so a failed decoding (null) and a relative result both come out as
 * nullopt.
 */
#include "app/launch/OpenRequestTargets.h"

#include <glib.h>

#include <memory>
#include <string>

namespace sorvane::app {

namespace {

constexpr std::string_view kProjectFolderPrefix = "velmora://file";

using GString_ = std::unique_ptr<char, decltype(&g_free)>;

std::optional<std::filesystem::path> absolutePath(const char* text) {
    if (!text) return std::nullopt;
    std::filesystem::path path(text);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

}  // namespace

std::optional<std::filesystem::path> openRequestTargetPath(std::string_view uriOrPath) {
    const std::string text(uriOrPath);
    // The GLib calls below take C strings and would stop at an embedded NUL, quietly naming a
    // shorter path.
    if (text.find('\0') != std::string::npos) return std::nullopt;
    if (text.starts_with('/')) return absolutePath(text.c_str());
    if (text.starts_with(kProjectFolderPrefix)) {
        const std::string encoded = text.substr(kProjectFolderPrefix.size());
        // Unescaping refuses "%00" and "/" encoded as "%2F" would change the path's shape.
        GString_ decoded(g_uri_unescape_string(encoded.c_str(), "/"), &g_free);
        return absolutePath(decoded.get());
    }
    GString_ scheme(g_uri_parse_scheme(text.c_str()), &g_free);
    if (scheme && g_ascii_strcasecmp(scheme.get(), "file") == 0) {
        GString_ path(g_filename_from_uri(text.c_str(), nullptr, nullptr), &g_free);
        return absolutePath(path.get());
    }
    return std::nullopt;
}

}  // namespace sorvane::app
