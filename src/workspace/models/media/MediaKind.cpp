/*
 * Sorts a file into image or video by looking up the MIME type of its extension; the content is
 * never opened, so a misnamed file is judged by its name.
 */
#include "workspace/models/media/MediaKind.h"

#include "platform/filetypes/FileTypes.h"
#include "workspace/models/media/MediaExtractionError.h"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace sorvane::workspace {

MediaKind mediaKindOf(const std::filesystem::path& file) {
    const std::string extension = platform::lowercasedPathExtension(file.filename().string());
    if (extension.empty()) throw MediaExtractionError::unsupportedFormat(extension);
    // The name alone decides, as the extension does elsewhere in the library.
    gboolean uncertain = FALSE;
    // A fixed stem keeps the rest of the file name out of the guess: mp4 is looked up as file.mp4.
    // Both GLib strings are owned here and freed with g_free.
    std::unique_ptr<gchar, decltype(&g_free)> type(g_content_type_guess(("file." + extension).c_str(), nullptr, 0, &uncertain),
                                                   &g_free);
    std::unique_ptr<gchar, decltype(&g_free)> mime(type ? g_content_type_get_mime_type(type.get()) : nullptr, &g_free);
    const std::string name = mime ? mime.get() : "";
    if (!uncertain && name.starts_with("image/")) return MediaKind::image;
    // Audio is reported as video too. An uncertain guess is refused even if its type would fit.
    if (!uncertain && (name.starts_with("video/") || name.starts_with("audio/"))) return MediaKind::video;
    throw MediaExtractionError::unsupportedFormat(extension);
}

}  // namespace sorvane::workspace
