#include "preview/assets/AssetFile.h"

#include <gio/gio.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

namespace sorvane::preview {

std::variant<AssetFile, AssetRequestError> openAssetFile(const std::filesystem::path& path) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY));
    if (!fd.valid()) return AssetRequestError::fileDoesNotExist;
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return AssetRequestError::fileDoesNotExist;
    return AssetFile{std::move(fd), static_cast<std::uint64_t>(status.st_size)};
}

std::string assetMimeType(const std::filesystem::path& path) {
    constexpr std::string_view fallback = "application/octet-stream";
    if (path.extension() == ".woff2") return "font/woff2";
    const std::string name = path.filename().string();
    if (name.empty()) return std::string(fallback);
    gboolean uncertain = FALSE;
    std::unique_ptr<gchar, decltype(&g_free)> type(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain),
                                                   &g_free);
    if (!type || g_content_type_is_unknown(type.get())) return std::string(fallback);
    std::unique_ptr<gchar, decltype(&g_free)> mime(g_content_type_get_mime_type(type.get()), &g_free);
    if (!mime) return std::string(fallback);
    return mime.get();
}

}  // namespace sorvane::preview
