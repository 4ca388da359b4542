/*
 * Finds the resource folder by trying candidates in order, keeps the first answer for the life of
 * the process, and joins relative names to it.
 */
#include "platform/paths/ResourcePaths.h"

#include <cstdlib>
#include <system_error>

namespace sorvane::platform {
namespace {

bool isFolder(const std::filesystem::path& path) {
    std::error_code ec;
    return path.is_absolute() && std::filesystem::is_directory(path, ec);
}

std::filesystem::path findResourceDirectory() {
    if (const char* value = std::getenv("SORVANE_RESOURCE_DIR"); value && isFolder(value)) return value;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // A program at /usr/bin/x gives /usr/share/sorvane; that folder counts once it holds
        // Vendor, otherwise the search goes on.
        auto installed = exe.parent_path().parent_path() / "share" / "sorvane";
        if (isFolder(installed / "Vendor")) return installed;
    }
    if (isFolder(SORVANE_BUILD_RESOURCE_DIR)) return SORVANE_BUILD_RESOURCE_DIR;
    // The last resort is returned without a check, so callers may get a folder that does not
    // exist.
    return SORVANE_INSTALL_RESOURCE_DIR;
}

}  // namespace

const std::filesystem::path& resourceDirectory() {
    static const std::filesystem::path directory = findResourceDirectory();
    return directory;
}

std::filesystem::path resourcePath(std::string_view relative) { return resourceDirectory() / relative; }

}  // namespace sorvane::platform
