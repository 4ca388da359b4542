#include "workspace/ui/reader/ReaderPageScripts.h"

#include "workspace/reader/WorkspaceReaderScripts.h"

#include <webkit/webkit.h>

#include <memory>

namespace sorvane::workspace::ui {

namespace {

void addScript(WebKitUserContentManager* manager, std::string_view source, const char* world)
{
    const std::string text(source);
    WebKitUserScript* script =
        webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, world, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

GVariant* argumentValue(const nlohmann::json& value)
{
    if (value.is_number_integer()) return g_variant_new_int64(value.get<std::int64_t>());
    if (value.is_number()) return g_variant_new_double(value.get<double>());
    if (value.is_string()) return g_variant_new_string(value.get_ref<const std::string&>().c_str());
    if (value.is_boolean()) return g_variant_new_double(value.get<bool>() ? 1 : 0);
    return g_variant_new_string(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

}  // namespace

bool installReaderPageScripts(WebKitUserContentManager* manager)
{
    addScript(manager, workspaceLinkScript(), kWorkspaceLinkWorld);
    addScript(manager, workspaceReadingScript(), kWorkspaceReadingWorld);
    return webkit_user_content_manager_register_script_message_handler(manager, kWorkspaceLinkHandler,
                                                                       kWorkspaceLinkWorld);
}

void removeReaderLinkHandler(WebKitUserContentManager* manager)
{
    webkit_user_content_manager_unregister_script_message_handler(manager, kWorkspaceLinkHandler, kWorkspaceLinkWorld);
}

void callReadingScript(WebKitWebView* view, const std::string& body, const nlohmann::json& arguments,
                       GCancellable* cancellable, std::function<void(ReaderScriptAnswer)> done)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    if (arguments.is_object()) {
        for (const auto& [name, value] : arguments.items())
            g_variant_builder_add(&builder, "{sv}", name.c_str(), argumentValue(value));
    }
    auto* callback = new std::function<void(ReaderScriptAnswer)>(std::move(done));
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), static_cast<gssize>(body.size()), g_variant_builder_end(&builder), kWorkspaceReadingWorld,
        nullptr, cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(ReaderScriptAnswer)>> callback(
                static_cast<std::function<void(ReaderScriptAnswer)>*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (!value) {
                if (error) g_error_free(error);
                (*callback)(std::nullopt);
                return;
            }
            nlohmann::json json;
            if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
                char* text = jsc_value_to_json(value, 0);
                json = text ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
                if (json.is_discarded()) json = nullptr;
                g_free(text);
            }
            g_object_unref(value);
            (*callback)(std::move(json));
        },
        callback);
}

}  // namespace sorvane::workspace::ui
