/*
 * Puts the reader's scripts into a web view and carries calls to them and their answers back.
 * Installation adds scripts to two named worlds and registers the link message handler in one of
 * them. Later calls end in callScriptInWorld, which packs JSON arguments into a GVariant
 * dictionary and turns WebKit's asynchronous result into an optional JSON value. A call must name
 * the world its script was installed in, because globals such as __sorvaneLinkRest exist only
 * there.
 */
#include "workspace/ui/reader/ReaderPageScripts.h"

#include "workspace/reader/WorkspaceReaderScripts.h"

#include <webkit/webkit.h>

#include <memory>

namespace sorvane::workspace::ui {

namespace {

// Beside the link script, in its world: which link the pointer or the
// keyboard focus rests on now, so a preview the page posted just before the
// pointer left its link is not shown.
constexpr const char* kLinkRestScript = R"JS((() => {
  let rested = null;
  const link = e => (e.target && e.target.closest) ? e.target.closest('a[href]') : null;
  document.addEventListener('mouseover', e => { rested = link(e); });
  document.addEventListener('mouseout', () => { rested = null; });
  document.addEventListener('focusin', e => { const a = link(e); if (a) rested = a; });
  document.addEventListener('focusout', () => { rested = null; });
  window.__sorvaneLinkRest = {
    rests: href => rested !== null && rested.isConnected && rested.getAttribute('href') === href
  };
})();)JS";

void addScript(WebKitUserContentManager* manager, std::string_view source, const char* world)
{
    // A string_view need not end in a null character, which WebKit's C string parameter requires,
    // hence the copy.
    const std::string text(source);
    WebKitUserScript* script =
        webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, world, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    // The manager keeps its own reference, so only the one from creation is dropped.
    webkit_user_script_unref(script);
}

// Returns a floating reference that the builder it is added to takes over.
GVariant* argumentValue(const nlohmann::json& value)
{
    // Tested before is_number, which also holds for integers: 3 goes as int64, 3.5 as a double.
    if (value.is_number_integer()) return g_variant_new_int64(value.get<std::int64_t>());
    if (value.is_number()) return g_variant_new_double(value.get<double>());
    if (value.is_string()) return g_variant_new_string(value.get_ref<const std::string&>().c_str());
    // The script receives true as the number 1, so a strict comparison with true fails there.
    if (value.is_boolean()) return g_variant_new_double(value.get<bool>() ? 1 : 0);
    // Lists, objects and null travel as JSON text: [1,2] arrives as the string "[1,2]". The
    // replace handler keeps dump from throwing on invalid UTF-8.
    return g_variant_new_string(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

}  // namespace

bool installReaderPageScripts(WebKitUserContentManager* manager)
{
    addScript(manager, workspaceLinkScript(), kWorkspaceLinkWorld);
    addScript(manager, kLinkRestScript, kWorkspaceLinkWorld);
    addScript(manager, workspaceReadingScript(), kWorkspaceReadingWorld);
    // The result speaks for the handler alone; the scripts are added by now either way.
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
    callScriptInWorld(view, body, arguments, kWorkspaceReadingWorld, cancellable, std::move(done));
}

void callLinkScript(WebKitWebView* view, const std::string& body, const nlohmann::json& arguments,
                    GCancellable* cancellable, std::function<void(ReaderScriptAnswer)> done)
{
    callScriptInWorld(view, body, arguments, kWorkspaceLinkWorld, cancellable, std::move(done));
}

void askLinkRests(WebKitWebView* view, const std::string& href, std::function<void(bool)> done)
{
    // A failed call, a missing script or an answer other than true counts as not resting.
    callLinkScript(view, "return window.__sorvaneLinkRest ? window.__sorvaneLinkRest.rests(href) : false;",
                   {{"href", href}}, nullptr,
                   [done = std::move(done)](ReaderScriptAnswer answer) { done(answer && *answer == true); });
}

void callScriptInWorld(WebKitWebView* view, const std::string& body, const nlohmann::json& arguments,
                       const char* world, GCancellable* cancellable, std::function<void(ReaderScriptAnswer)> done)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    // Arguments that are not an object, null included, give an empty dictionary.
    if (arguments.is_object()) {
        for (const auto& [name, value] : arguments.items())
            g_variant_builder_add(&builder, "{sv}", name.c_str(), argumentValue(value));
    }
    // The call outlives this function, so the callback lives on the heap until the completion
    // takes ownership of it.
    auto* callback = new std::function<void(ReaderScriptAnswer)>(std::move(done));
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), static_cast<gssize>(body.size()), g_variant_builder_end(&builder), world,
        nullptr, cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Frees the callback on both the failure and the success path.
            std::unique_ptr<std::function<void(ReaderScriptAnswer)>> callback(
                static_cast<std::function<void(ReaderScriptAnswer)>*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            // Cancellation and script exceptions end here too, so done still runs, with nothing.
            if (!value) {
                if (error) g_error_free(error);
                (*callback)(std::nullopt);
                return;
            }
            nlohmann::json json;
            // Undefined has no JSON form; skipping it leaves json at its default, null.
            if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
                char* text = jsc_value_to_json(value, 0);
                // Parsing without exceptions matters because none may unwind through the C code
                // that calls this.
                json = text ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
                // Unparsable text becomes null, which callers can tell from the empty optional of
                // a failed call.
                if (json.is_discarded()) json = nullptr;
                g_free(text);
            }
            g_object_unref(value);
            (*callback)(std::move(json));
        },
        callback);
}

}  // namespace sorvane::workspace::ui
