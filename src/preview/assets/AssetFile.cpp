/*
 * Opens files as descriptors for streaming and names their MIME types. Both openers end in
 * checkedAsset(), which judges the opened descriptor rather than the path, so the file that was
 * checked is the file that gets streamed. openDocumentAsset() also walks down from a root folder's
 * descriptor, which needs a path that is already resolved.
 */
#include "preview/assets/AssetFile.h"

#include "platform/files/BeneathOpen.h"

#include <gio/gio.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

namespace sorvane::preview {

namespace {

std::variant<AssetFile, AssetRequestError> checkedAsset(platform::UniqueFd fd) {
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return AssetRequestError::fileDoesNotExist;
    const auto size = static_cast<std::uint64_t>(status.st_size);
    // The limit itself still passes: 268435456 bytes are accepted, one more is not.
    if (size > kDocumentAssetSizeLimit) return AssetRequestError::notPermitted;
    return AssetFile{std::move(fd), size};
}

}  // namespace

std::variant<AssetFile, AssetRequestError> openAssetFile(const std::filesystem::path& path) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY));
    if (!fd.valid()) return AssetRequestError::fileDoesNotExist;
    return checkedAsset(std::move(fd));
}

std::variant<AssetFile, AssetRequestError> openDocumentAsset(const std::filesystem::path& resolved,
                                                             const AssetRoots& roots) {
    // The first root that holds the path decides: a failure below it is returned, and later roots
    // are not tried. Unset roots, and roots that no longer resolve, are skipped.
    for (const auto& root : {roots.documentFolder, roots.projectFolder, roots.libraryRoot}) {
        if (!root) continue;
        std::error_code error;
        const auto base = std::filesystem::canonical(*root, error);
        if (error || !liesUnder(resolved, base)) continue;
        // Both paths are canonical, so comparing text is enough: "/srv/doc/img/a.png" below
        // "/srv/doc" gives "img/a.png", and the root itself gives ".".
        const auto relative = resolved.lexically_relative(base);
        if (relative.empty() || relative == ".") return AssetRequestError::fileDoesNotExist;
        platform::UniqueFd folder(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder.valid()) return AssetRequestError::fileDoesNotExist;
        platform::UniqueFd fd = platform::openFileBeneath(folder.get(), relative);
        // errno must be read before another call can overwrite it.
        if (!fd.valid())
            return errno == EXDEV || errno == ELOOP ? AssetRequestError::notPermitted : AssetRequestError::fileDoesNotExist;
        return checkedAsset(std::move(fd));
    }
    return AssetRequestError::notPermitted;
}

std::string assetMimeType(const std::filesystem::path& path) {
    constexpr std::string_view fallback = "application/octet-stream";
    if (path.extension() == ".woff2") return "font/woff2";
    const std::string name = path.filename().string();
    if (name.empty()) return std::string(fallback);
    gboolean uncertain = FALSE;
    // No content is passed, so the guess rests on the name alone.
    std::unique_ptr<gchar, decltype(&g_free)> type(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain),
                                                   &g_free);
    if (!type || g_content_type_is_unknown(type.get())) return std::string(fallback);
    std::unique_ptr<gchar, decltype(&g_free)> mime(g_content_type_get_mime_type(type.get()), &g_free);
    if (!mime) return std::string(fallback);
    return mime.get();
}

}  // namespace sorvane::preview
