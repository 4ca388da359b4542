#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace sorvane::preview::interaction::detail {

/// Evaluates `script` in the page's main world; `completion` (when given)
/// runs once on the main thread with the answer as JSON, null for undefined,
/// a script error or a value JSON cannot hold. Keeps the web view alive until
/// the answer came; the completion must check its own owner is still there.
void evaluateScript(WebKitWebView* webView, const std::string& script,
                    std::function<void(const nlohmann::json&)> completion = {});

}  // namespace sorvane::preview::interaction::detail
