/*
 * Builds a library's storage key from a prefix and its Base64-encoded root path, so different
 * paths under one prefix never share a key.
 */
#include "workspace/state/detail/LibraryStorageKey.h"

#include <glib.h>

#include <memory>

namespace sorvane::workspace::detail {

std::string libraryStorageKey(std::string_view prefix, std::string_view rootPath)
{
    std::unique_ptr<gchar, decltype(&g_free)> encoded(
        g_base64_encode(reinterpret_cast<const guchar*>(rootPath.data()), rootPath.size()), &g_free);
    return std::string(prefix) + encoded.get();
}

}  // namespace sorvane::workspace::detail
