/*
 * Compares and tidies file paths as text; only the directory test asks the file system.
 */
#include "app/core/FileUrls.h"

#include <system_error>

namespace sorvane::app {

std::filesystem::path standardizedFileURL(const std::filesystem::path& url) {
    std::string text = url.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool urlIsDirectory(const std::filesystem::path& url) {
    std::error_code error;
    return std::filesystem::is_directory(url, error);
}

bool urlIsSameOrInside(const std::filesystem::path& url, const std::filesystem::path& container) {
    const std::string path = standardizedFileURL(url).string();
    const std::string base = standardizedFileURL(container).string();
    if (path == base) return true;
    // The root's standardized form already ends in "/".
    const std::string prefix = base.ends_with('/') ? base : base + '/';
    // The slash in the prefix keeps siblings apart: "/a/bc" starts with "/a/b" but not with
    // "/a/b/", so it is not inside.
    return path.size() > prefix.size() && path.starts_with(prefix);
}

}  // namespace sorvane::app
