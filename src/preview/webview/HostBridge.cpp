/*
 * Carries script messages from the page to the bridge's owner. The signal callback turns the
 * JavaScript value into JSON text, and didReceiveScriptMessage parses that and passes it on,
 * dropping messages while no owner is set.
 */
#include "preview/webview/HostBridge.h"

#include "platform/text/WebPageJSON.h"
#include "preview/webview/MarkdownWebView.h"

#include <webkit/webkit.h>

#include <cstring>
#include <memory>

namespace sorvane::preview {
namespace {

constexpr const char* kHandlerName = "velmoraHost";

void deleteBridge(gpointer data) { delete static_cast<HostBridge*>(data); }

void onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer data) {
    std::unique_ptr<char, decltype(&g_free)> json(value ? jsc_value_to_json(value, 0) : nullptr, &g_free);
    static_cast<HostBridge*>(data)->didReceiveScriptMessage(kHandlerName, json.get());
}

}  // namespace

HostBridge* HostBridge::install(WebKitUserContentManager* manager) {
    auto* bridge = new HostBridge;
    // Ties the bridge's lifetime to the manager, which deletes it through deleteBridge; the
    // pointer returned to the caller is borrowed.
    g_object_set_data_full(G_OBJECT(manager), "sorvane-host-bridge", bridge, deleteBridge);
    webkit_user_content_manager_register_script_message_handler(manager, kHandlerName, nullptr);
    // The signal detail after the colons has to match kHandlerName, or messages posted to the
    // registered handler do not reach the callback.
    g_signal_connect(manager, "script-message-received::velmoraHost", G_CALLBACK(onScriptMessage), bridge);
    return bridge;
}

void HostBridge::didReceiveScriptMessage(const char* name, const char* bodyJSON) {
    if (!name || std::strcmp(name, kHandlerName) != 0 || !owner) return;
    // Values JSON cannot hold (undefined, functions) arrive as no text; text
    // that is no JSON reads as null, which no message kind accepts.
    owner->handleScriptMessage(bodyJSON ? platform::parseWebPageJSON(bodyJSON) : nlohmann::json());
}

}  // namespace sorvane::preview
