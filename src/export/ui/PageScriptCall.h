#pragma once

#include "export/core/FileExportSource.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <variant>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GCancellable GCancellable;

namespace sorvane::exporting {

/// What a page script answered: its value as JSON (null for undefined; a
/// half of a surrogate pair in its texts reads as U+FFFD), or the error of
/// the call (the script's exception, a cancelled call).
using PageScriptResult = std::variant<nlohmann::json, ExportError>;

/// Calls `body` as an asynchronous function in the page world of `view`
/// with the members of `arguments` (a JSON object) as named arguments.
/// WebKitGTK refuses boolean and list arguments, so a boolean goes in as 1
/// or 0, and a list or an object as its JSON text, which the script parses;
/// null goes in as the text "null". Main thread; `done` runs once, on the
/// main thread. A cancelled `cancellable` gives the cancellation error.
void callPageScript(WebKitWebView* view, const std::string& body, const nlohmann::json& arguments,
                    GCancellable* cancellable, std::function<void(PageScriptResult)> done);

}  // namespace sorvane::exporting
