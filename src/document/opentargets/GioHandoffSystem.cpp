/*
 * Carries out hand-offs through GIO and GDK. Starting an application and opening a file share one
 * path: load the desktop file, build a launch context, launch, and log GIO's error if there is
 * one. Their callbacks run before the method returns and get false when a step fails. Opening a
 * URL has no callback, so its failure shows only in the log.
 */
#include "document/opentargets/GioHandoffSystem.h"

#include "platform/log/Logger.h"

#include <gdk/gdk.h>
#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <gio/gdesktopappinfo.h>

namespace sorvane::document {
namespace {

platform::Logger openTargetsLog() { return {platform::appSubsystem(), "open-targets"}; }

// Lets unique_ptr drop GObject references, so early returns release what was loaded.
struct Unref {
    void operator()(gpointer object) const
    {
        if (object) g_object_unref(object);
    }
};
using AppInfo = std::unique_ptr<GAppInfo, Unref>;
using LaunchContext = std::unique_ptr<GAppLaunchContext, Unref>;

AppInfo desktopApplication(const std::filesystem::path& file)
{
    // A file GIO cannot load as an application gives null here; callers test for it before
    // launching.
    return AppInfo(reinterpret_cast<GAppInfo*>(g_desktop_app_info_new_from_filename(file.c_str())));
}

LaunchContext launchContext()
{
    // Both branches return a new reference, which the LaunchContext takes over. Without a display
    // a plain GIO context serves.
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return LaunchContext(g_app_launch_context_new());
    return LaunchContext(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
}

bool launch(GAppInfo* application, GList* uris)
{
    GError* error = nullptr;
    auto context = launchContext();
    const bool launched = g_app_info_launch_uris(application, uris, context.get(), &error);
    if (error) {
        openTargetsLog().error("launch failed: {}", error->message);
        g_error_free(error);
    }
    return launched;
}

}  // namespace

GioHandoffSystem::GioHandoffSystem(std::function<void()> bell) : bell_(std::move(bell)) {}

void GioHandoffSystem::launchApplication(const std::filesystem::path& application, std::function<void(bool)> launched)
{
    auto info = desktopApplication(application);
    // A null list starts the application with no documents.
    launched(info && launch(info.get(), nullptr));
}

void GioHandoffSystem::openURL(const std::string& url)
{
    GError* error = nullptr;
    auto context = launchContext();
    if (!g_app_info_launch_default_for_uri(url.c_str(), context.get(), &error) && error) {
        openTargetsLog().error("no handler opened a hand-off URL: {}", error->message);
    }
    if (error) g_error_free(error);
}

void GioHandoffSystem::openFile(const std::filesystem::path& file, const std::filesystem::path& application,
                                std::function<void(bool)> opened)
{
    auto info = desktopApplication(application);
    if (!info) return opened(false);
    // GIO makes URIs from absolute paths only; a relative path gives null and is reported as not
    // opened.
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    if (!uri) return opened(false);
    // A one-element list on the stack: the launch only borrows it, so the string alone is freed
    // afterwards.
    GList uris{uri, nullptr, nullptr};
    const bool launched = launch(info.get(), &uris);
    g_free(uri);
    opened(launched);
}

void GioHandoffSystem::copyText(const std::string& text)
{
    if (auto display = Gdk::Display::get_default()) display->get_clipboard()->set_text(text);
}

void GioHandoffSystem::bell()
{
    if (bell_) return bell_();
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_beep(display);
}

}  // namespace sorvane::document
