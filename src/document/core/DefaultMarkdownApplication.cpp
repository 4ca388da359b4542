/*
 * Decides whether to ask the system to make the application the Markdown default, and does the
 * lookups and the change through GIO. The decision uses only the registry interface; the GIO class
 * answers lookups on the calling thread and posts the change to the worker pool.
 */
#include "document/core/DefaultMarkdownApplication.h"

#include "platform/concurrency/ThreadPool.h"

#include <asio/post.hpp>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>

namespace sorvane::document {

namespace {

using GText = std::unique_ptr<gchar, decltype(&g_free)>;

class GioMarkdownHandlerRegistry final : public MarkdownHandlerRegistry {
public:
    std::optional<std::string> markdownContentType() override {
        GText type(g_content_type_from_mime_type("text/markdown"), &g_free);
        // The unknown type is GIO's catch-all for unrecognised data, so it must not pass as the
        // Markdown type.
        if (type && !g_content_type_is_unknown(type.get())) return std::string(type.get());
        gboolean uncertain = FALSE;
        GText guessed(g_content_type_guess("x.md", nullptr, 0, &uncertain), &g_free);
        if (guessed && !g_content_type_is_unknown(guessed.get())) return std::string(guessed.get());
        return std::nullopt;
    }

    std::optional<std::string> defaultHandlerID(const std::string& type) override {
        GAppInfo* info = g_app_info_get_default_for_type(type.c_str(), FALSE);
        if (!info) return std::nullopt;
        std::optional<std::string> id;
        if (const char* text = g_app_info_get_id(info)) id = text;
        g_object_unref(info);
        return id;
    }

    void requestDefaultHandler(const std::string& type, const std::string& desktopID) override {
        // Both strings are captured as copies, since the task can run after the caller's are gone.
        asio::post(concurrency::sharedThreadPool(), [type, desktopID] {
            GDesktopAppInfo* own = g_desktop_app_info_new(desktopID.c_str());
            if (!own) return;
            // The outcome is dropped: the step counts as taken either way.
            g_app_info_set_as_default_for_type(G_APP_INFO(own), type.c_str(), nullptr);
            g_object_unref(own);
        });
    }
};

}  // namespace

bool offerAsDefaultMarkdownApplicationIfNeeded(platform::UserDefaults& defaults, MarkdownHandlerRegistry& registry,
                                               std::string_view ownID) {
    if (defaults.boolValue(kDidOfferAsDefaultHandlerKey).value_or(false)) return false;
    const auto type = registry.markdownContentType();
    // Leaves before the key is written, so a later call tries again.
    if (!type) return false;
    const auto current = registry.defaultHandlerID(*type);
    // Written before the request, so that quitting during it never leads to
    // a second one.
    defaults.setBool(kDidOfferAsDefaultHandlerKey, true);
    // Already being the default counts as the step taken: if the user later picks another
    // application, that choice is left alone.
    if (current && *current == ownID) return false;
    registry.requestDefaultHandler(*type, std::string(ownID));
    return true;
}

MarkdownHandlerRegistry& gioMarkdownHandlerRegistry() {
    // Never deleted, so the reference stays valid until the process ends.
    static auto* registry = new GioMarkdownHandlerRegistry();
    return *registry;
}

}  // namespace sorvane::document
