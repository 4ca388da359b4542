#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _GCancellable GCancellable;

namespace sorvane::workspace::ui {

/// Adds the reading script and the link script (with the watch of the link
/// the pointer or focus rests on) to `manager`, each in its own script
/// world, at document end in the top frame only, and registers the
/// "workspaceLink" handler in the link script's world: a page's own
/// scripts and frames find no such handler. False when WebKit refused the
/// handler (it is registered already).
bool installReaderPageScripts(WebKitUserContentManager* manager);
/// Unregisters the "workspaceLink" handler; the scripts stay installed.
void removeReaderLinkHandler(WebKitUserContentManager* manager);

/// The answer of a reading-script call: the value as JSON (null for null
/// and undefined), or nothing when the call failed or was cancelled.
using ReaderScriptAnswer = std::optional<nlohmann::json>;

/// Calls `body` as an asynchronous function in the reading script's world.
/// `arguments` is an object of named texts and numbers (WebKitGTK takes no
/// lists or booleans: pass a list as its JSON text). Main thread; `done`
/// runs once, on the main thread.
void callReadingScript(WebKitWebView* view, const std::string& body, const nlohmann::json& arguments,
                       GCancellable* cancellable, std::function<void(ReaderScriptAnswer)> done);
/// Calls `body` the same way in the link script's world.
void callLinkScript(WebKitWebView* view, const std::string& body, const nlohmann::json& arguments,
                    GCancellable* cancellable, std::function<void(ReaderScriptAnswer)> done);
/// Calls `body` the same way in the script world named `world`.
void callScriptInWorld(WebKitWebView* view, const std::string& body, const nlohmann::json& arguments,
                       const char* world, GCancellable* cancellable, std::function<void(ReaderScriptAnswer)> done);
/// Answers whether the pointer or the keyboard focus still rests on a link
/// whose raw `href` is `href` (false when the page cannot tell).
void askLinkRests(WebKitWebView* view, const std::string& href, std::function<void(bool)> done);

}  // namespace sorvane::workspace::ui
