/*
 * Runs a script function in a web view and hands its answer to a callback as JSON or as an error.
 * The arguments are packed into a GVariant dictionary, the call is started, and WebKit later calls
 * back with a result that is unpacked into the variant given to the caller.
 */
#include "export/ui/PageScriptCall.h"

#include "platform/text/WebPageJSON.h"

#include <webkit/webkit.h>

#include <memory>

namespace sorvane::exporting {

namespace {

GVariant* argumentValue(const nlohmann::json& value)
{
    if (value.is_boolean()) return g_variant_new_double(value.get<bool>() ? 1 : 0);
    // Integers are tested before numbers in general, because is_number() is true for them as well
    // and would send them as doubles.
    if (value.is_number_integer()) return g_variant_new_int64(value.get<std::int64_t>());
    if (value.is_number()) return g_variant_new_double(value.get<double>());
    if (value.is_string()) return g_variant_new_string(value.get_ref<const std::string&>().c_str());
    // Lists, objects and null end up here: [1,2] is sent as the text "[1,2]". Invalid UTF-8 is
    // replaced, where dump() would otherwise throw.
    return g_variant_new_string(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

PageScriptResult finish(GObject* source, GAsyncResult* result)
{
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        ExportError failure{error ? error->message : "", cancelled};
        if (error) g_error_free(error);
        return failure;
    }
    nlohmann::json json;
    // Undefined, null and values without a JSON form leave `json` as null, which counts as
    // success.
    if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
        if (char* text = jsc_value_to_json(value, 0)) {
            json = platform::parseWebPageJSON(text);
            g_free(text);
        }
    }
    g_object_unref(value);
    return json;
}

}  // namespace

void callPageScript(WebKitWebView* view, const std::string& body, const nlohmann::json& arguments,
                    GCancellable* cancellable, std::function<void(PageScriptResult)> done)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    if (arguments.is_object()) {
        for (const auto& [name, value] : arguments.items())
            g_variant_builder_add(&builder, "{sv}", name.c_str(), argumentValue(value));
    }
    // The callback has to outlive this function, so it moves to the heap; the completion handler
    // takes it back into a unique_ptr, which frees it after the call.
    auto* callback = new std::function<void(PageScriptResult)>(std::move(done));
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), static_cast<gssize>(body.size()), g_variant_builder_end(&builder), nullptr, nullptr,
        cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(PageScriptResult)>> callback(
                static_cast<std::function<void(PageScriptResult)>*>(data));
            (*callback)(finish(source, result));
        },
        callback);
}

}  // namespace sorvane::exporting
