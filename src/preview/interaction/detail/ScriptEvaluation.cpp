/*
 * Runs a script in a web view and hands the result on as JSON. The completion travels through the
 * C callback as a heap-allocated function, and script errors, undefined and unreadable results all
 * become null, so the caller has one failure value to handle.
 */
#include "preview/interaction/detail/ScriptEvaluation.h"

#include <webkit/webkit.h>

#include <memory>

namespace sorvane::preview::interaction::detail {

void evaluateScript(WebKitWebView* webView, const std::string& script,
                    std::function<void(const nlohmann::json&)> completion) {
    if (!completion) {
        // Without a callback nobody collects the result, so the answer and a possible script error
        // are dropped.
        webkit_web_view_evaluate_javascript(webView, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
        return;
    }
    auto* pending = new std::function<void(const nlohmann::json&)>(std::move(completion));
    webkit_web_view_evaluate_javascript(
        webView, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes ownership back from the raw pointer, so the function is freed once the
            // callback returns.
            std::unique_ptr<std::function<void(const nlohmann::json&)>> completion(
                static_cast<std::function<void(const nlohmann::json&)>*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            nlohmann::json answer;
            if (error) {
                g_error_free(error);
            } else if (value && !jsc_value_is_undefined(value)) {
                std::unique_ptr<char, decltype(&g_free)> json(jsc_value_to_json(value, 0), &g_free);
                if (json) answer = nlohmann::json::parse(json.get(), nullptr, false);
                // With exceptions turned off, parse marks bad text as a discarded value instead of
                // throwing; it is replaced by null here.
                if (answer.is_discarded()) answer = nullptr;
            }
            if (value) g_object_unref(value);
            (*completion)(answer);
        },
        pending);
}

}  // namespace sorvane::preview::interaction::detail
