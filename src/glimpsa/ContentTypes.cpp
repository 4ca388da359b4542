/*
 * Maps file extensions to content types and MIME types through GIO, and answers questions about
 * such types. An extension becomes a content type first and a MIME type from that; a missing
 * answer at either step comes back as nullopt.
 */
#include "glimpsa/detail/ContentTypes.h"

#include "glimpsa/InlineLocalAssets.h"

#include <gio/gio.h>

namespace sorvane::glimpsa::detail {
namespace {

// Takes over a string allocated by GLib and frees it; null becomes an empty string, which the
// callers treat as no answer.
std::string takeString(gchar* text)
{
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

}  // namespace

std::optional<std::string> contentTypeForExtension(std::string_view pathExtension)
{
    if (pathExtension.empty()) return std::nullopt;
    // GIO guesses from a file name, so one is made up: "png" becomes "file.png". The extension
    // comes without its dot.
    const std::string name = "file." + std::string(pathExtension);
    gboolean uncertain = FALSE;
    std::string type = takeString(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain));
    // With no file contents to look at, a guess GIO marks as uncertain counts as none.
    if (type.empty() || uncertain || g_content_type_is_unknown(type.c_str())) return std::nullopt;
    return type;
}

bool isImageType(const std::string& contentType)
{
    const auto mime = mimeTypeOf(contentType);
    return mime && mime->starts_with("image/");
}

bool isSVGType(const std::string& contentType)
{
    return g_content_type_is_a(contentType.c_str(), "image/svg+xml");
}

std::optional<std::string> mimeTypeOf(const std::string& contentType)
{
    std::string mime = takeString(g_content_type_get_mime_type(contentType.c_str()));
    if (mime.empty()) return std::nullopt;
    return mime;
}

}  // namespace sorvane::glimpsa::detail

namespace sorvane::glimpsa::InlineLocalAssets {

std::optional<std::string> mimeTypeForExtension(std::string_view pathExtension)
{
    const auto type = detail::contentTypeForExtension(pathExtension);
    return type ? detail::mimeTypeOf(*type) : std::nullopt;
}

}  // namespace sorvane::glimpsa::InlineLocalAssets
