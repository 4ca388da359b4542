/*
 * Returns GLib's random UUID text as a std::string; the unique_ptr frees the C string.
 */
#include "workspace/state/detail/WorkspaceUUID.h"

#include <glib.h>

#include <memory>

namespace sorvane::workspace::detail {

std::string newUUID()
{
    std::unique_ptr<char, decltype(&g_free)> text(g_uuid_string_random(), &g_free);
    return std::string(text.get());
}

}  // namespace sorvane::workspace::detail
