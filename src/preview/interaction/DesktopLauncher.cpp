/*
 * Finds the default application for a link or a file through GIO and hands the link or file to it.
 * Links are matched by scheme and files by content type, and both lookups end in the same helper
 * that reads the display name. Opening also shares one helper, which takes a URI, so a file path
 * is converted first.
 */
#include "preview/interaction/DesktopLauncher.h"

#include "render/links/LinkApproval.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace sorvane::preview::interaction {
namespace {

// Takes over the caller's reference to `info`. The name is copied into a std::string before the
// release, because GIO's string belongs to `info`.
std::optional<std::string> displayName(GAppInfo* info) {
    if (!info) return std::nullopt;
    std::string name = g_app_info_get_display_name(info);
    g_object_unref(info);
    return name;
}

void launch(const char* uri) {
    GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
    g_app_info_launch_default_for_uri(uri, context ? G_APP_LAUNCH_CONTEXT(context) : nullptr, nullptr);
    if (context) g_object_unref(context);
}

class GioDesktopLauncher final : public DesktopLauncher {
public:
    std::optional<std::string> applicationNameForURI(const std::string& uri) override {
        const std::string scheme = render::linkScheme(uri);
        if (scheme.empty()) return std::nullopt;
        return displayName(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
    }

    std::optional<std::string> applicationNameForFile(const std::filesystem::path& file) override {
        GFile* handle = g_file_new_for_path(file.c_str());
        // This reads the file system synchronously and gives null on failure, for example when the
        // file does not exist.
        GFileInfo* info = g_file_query_info(handle, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE,
                                            nullptr, nullptr);
        g_object_unref(handle);
        if (!info) return std::nullopt;
        // The type string belongs to `info`, so `info` is released only after the lookup.
        const char* type = g_file_info_get_content_type(info);
        std::optional<std::string> name = type ? displayName(g_app_info_get_default_for_type(type, FALSE)) : std::nullopt;
        g_object_unref(info);
        return name;
    }

    void openURI(const std::string& uri) override { launch(uri.c_str()); }

    void openFile(const std::filesystem::path& file) override {
        // The conversion gives null for a path that is not absolute; nothing is opened then, and
        // g_free accepts null.
        gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
        if (uri) launch(uri);
        g_free(uri);
    }
};

}  // namespace

std::shared_ptr<DesktopLauncher> makeGioDesktopLauncher() { return std::make_shared<GioDesktopLauncher>(); }

}  // namespace sorvane::preview::interaction
