/*
 * Looks up a desktop entry's icon through GIO and returns it as a giomm reference.
 */
#include "document/opentargets/ApplicationIcon.h"

#include <gio/gdesktopappinfo.h>

namespace sorvane::document {

Glib::RefPtr<Gio::Icon> applicationIcon(const std::filesystem::path& desktopFile)
{
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(desktopFile.c_str());
    if (!info) return {};
    GIcon* icon = g_app_info_get_icon(G_APP_INFO(info));
    // The info owns the icon, so the wrapper takes its own reference (true) before the info is
    // released.
    Glib::RefPtr<Gio::Icon> result = icon ? Glib::wrap(icon, true) : Glib::RefPtr<Gio::Icon>();
    g_object_unref(info);
    return result;
}

}  // namespace sorvane::document
