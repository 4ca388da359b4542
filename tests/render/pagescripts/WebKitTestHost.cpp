/*
 * Runs a WebKitGTK view in a real window and lets a test drive it as if it were synchronous. Each
 * asynchronous WebKit call is followed by a loop that runs the main context until a callback has
 * set a flag or a timeout passes. Signal handlers and the asset scheme handler are free functions
 * that get the host as user data and record messages, requests, page errors and load state in it.
 * A new load clears those records first. The functions at the end build the HTML of a test page,
 * with vendor libraries inlined.
 */
#include "WebKitTestHost.h"

#include "render/MarkdownHTMLUtils.h"
#include "render/pagescripts/PageScript.h"
#include "support/MainContextPump.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <fstream>
#include <sstream>

// GTK, fontconfig, Mesa and the JavaScript engine keep process-lifetime
// allocations, partly from JIT code and unloaded modules that no suppression
// can name; leak reports of a program hosting a web view say nothing about
// our code, so they are off here. Address and undefined-behaviour checks stay.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace sorvane::test {

namespace {

// Undefined, values with no JSON form and unparsable text all become null, so callers need no
// separate error path. The parse is told not to throw, because this runs inside C callbacks.
nlohmann::json toJson(JSCValue* value) {
  if (!value || jsc_value_is_undefined(value)) return nullptr;
  char* text = jsc_value_to_json(value, 0);
  if (!text) return nullptr;
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  g_free(text);
  return parsed.is_discarded() ? nlohmann::json() : parsed;
}

void onHostMessage(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  static_cast<WebKitTestHost*>(data)->recordMessage(toJson(value));
}

// The body is wrapped with its handler name so that it can share one list with the host messages:
// a body "x" is recorded as {"handler": "velmoraCopyCode", "body": "x"}.
void onCopyCodeMessage(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  static_cast<WebKitTestHost*>(data)->recordMessage({{"handler", "velmoraCopyCode"}, {"body", toJson(value)}});
}

// Reports page errors through the handler "sorvaneTestConsole": uncaught
// errors, failed resources, rejected promises and console.error calls.
constexpr const char* kErrorReporter = R"JS(
(function () {
  function report(kind, text) {
    try { window.webkit.messageHandlers.sorvaneTestConsole.postMessage(kind + ': ' + text); } catch (e) {}
  }
  window.addEventListener('error', function (event) {
    report('error', (event.message || 'resource') + ' ' + (event.filename || (event.target && (event.target.src || event.target.href)) || ''));
  }, true);
  window.addEventListener('unhandledrejection', function (event) { report('rejection', String(event.reason)); });
  var original = console.error;
  console.error = function () {
    report('console.error', Array.prototype.map.call(arguments, String).join(' '));
    return original.apply(console, arguments);
  };
})();
)JS";

void onPageError(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  char* text = jsc_value_to_string(value);
  static_cast<WebKitTestHost*>(data)->recordPageError(text ? text : "");
  g_free(text);
}

void onResourceLoadStarted(WebKitWebView*, WebKitWebResource*, WebKitURIRequest* request, gpointer data) {
  static_cast<WebKitTestHost*>(data)->recordResourceRequest(webkit_uri_request_get_uri(request));
}

// Injection at document start puts the source ahead of the page's own scripts, and only in the top
// frame. The manager keeps its own reference, so the local one is dropped.
void addUserScript(WebKitUserContentManager* manager, const char* source) {
  WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<WebKitTestHost*>(data)->setLoadState(1);
}

// Returning FALSE leaves WebKit's default handling of the failure in place.
gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
  static_cast<WebKitTestHost*>(data)->setLoadState(-1);
  return FALSE;
}

// The file under Vendor/ whose path ends in `name`, which may hold folders.
std::filesystem::path findVendorFile(std::string_view name) {
  // An empty path is the "not found" answer, here and after a fruitless search.
  if (name.empty() || name.find("..") != std::string_view::npos) return {};
  // The leading slash makes a match start at a whole folder or file name: "purify.min.js" finds
  // DOMPurify/purify.min.js, but "min.js" does not.
  const std::string tail = "/" + std::string(name);
  const std::filesystem::path vendor = resourceDirectory() / "Vendor";
  std::error_code error;
  // With the error-code overloads, a missing folder or a failed step ends the search instead of
  // throwing.
  for (auto it = std::filesystem::recursive_directory_iterator(vendor, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file() && it->path().generic_string().ends_with(tail)) return it->path();
  }
  return {};
}

const char* mimeTypeFor(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  if (extension == ".js") return "text/javascript";
  if (extension == ".css") return "text/css";
  if (extension == ".woff2") return "font/woff2";
  return "application/octet-stream";
}

// A stand-in for the application's asset handler: page libraries only.
void onAssetRequest(WebKitURISchemeRequest* request, gpointer data) {
  const std::string path = webkit_uri_scheme_request_get_path(request);
  // Recorded before the lookup, so requests that end in an error are listed too.
  static_cast<WebKitTestHost*>(data)->recordAssetRequest(path);
  constexpr std::string_view prefix = "/__vendor/";
  std::filesystem::path file;
  // For "/__vendor/Morphdom/morphdom.min.js" the search gets "Morphdom/morphdom.min.js". Under
  // another prefix the file stays empty and the request fails below.
  if (path.rfind(prefix, 0) == 0) file = findVendorFile(path.substr(prefix.size()));
  gchar* contents = nullptr;
  gsize length = 0;
  if (file.empty() || !g_file_get_contents(file.c_str(), &contents, &length, nullptr)) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The stream takes over the buffer and releases it with g_free, so it must not be freed here.
  GInputStream* stream = g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), mimeTypeFor(file));
  g_object_unref(stream);
}

// Lives on the stack of evaluate(), which therefore must not return before done is set.
struct Evaluation {
  bool done = false;
  WebKitTestHost::Result result;
};

// Runs once per evaluation, also after a cancellation, which arrives as an error. The finish call
// returns no value on error, hence the check before the unref.
void onEvaluated(GObject* source, GAsyncResult* asyncResult, gpointer data) {
  auto* evaluation = static_cast<Evaluation*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), asyncResult, &error);
  if (error) {
    evaluation->result.error = error->message;
    g_error_free(error);
  } else {
    evaluation->result.ok = true;
    evaluation->result.value = toJson(value);
  }
  if (value) g_object_unref(value);
  evaluation->done = true;
}

}  // namespace

WebKitTestHost::WebKitTestHost() : WebKitTestHost(Options{}) {}

WebKitTestHost::WebKitTestHost(Options options) {
  // A static local runs gtk_init once per process, however many hosts the tests create.
  static const bool initialised = [] {
    gtk_init();
    return true;
  }();
  (void)initialised;

  // Each host has its own context, so asset requests reach the handler with this host as their
  // data.
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "md-asset", onAssetRequest, this, nullptr);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  if (options.hostBridge) {
    // The name registered here is also the signal's detail after "::"; the two must stay the same
    // or the callback is never reached.
    webkit_user_content_manager_register_script_message_handler(manager, "velmoraHost", nullptr);
    g_signal_connect(manager, "script-message-received::velmoraHost", G_CALLBACK(onHostMessage), this);
  }
  if (options.copyCodeHandler) {
    webkit_user_content_manager_register_script_message_handler(manager, "velmoraCopyCode", nullptr);
    g_signal_connect(manager, "script-message-received::velmoraCopyCode", G_CALLBACK(onCopyCodeMessage), this);
  }
  if (options.reportPageErrors) {
    webkit_user_content_manager_register_script_message_handler(manager, "sorvaneTestConsole", nullptr);
    g_signal_connect(manager, "script-message-received::sorvaneTestConsole", G_CALLBACK(onPageError), this);
    // The reporter posts to the handler registered just above, and it is added before the caller's
    // scripts so that their errors can be caught as well.
    addUserScript(manager, kErrorReporter);
  }
  for (const std::string& source : options.userScripts) addUserScript(manager, source.c_str());
  // Context and content manager can be set only while the view is constructed. The view holds its
  // own references, so both local ones are released afterwards.
  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager, nullptr));
  g_object_unref(manager);
  g_object_unref(context);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
  g_signal_connect(view_, "resource-load-started", G_CALLBACK(onResourceLoadStarted), this);

  window_ = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window_), options.width, options.height);
  gtk_window_set_child(GTK_WINDOW(window_), GTK_WIDGET(view_));
  // The window is really shown because animation frames, which waitForFrames counts, depend on a
  // visible view.
  gtk_window_present(GTK_WINDOW(window_));
}

WebKitTestHost::~WebKitTestHost() {
  // Handlers go first: destroying the window and draining the context can still deliver events,
  // and those must not reach a host that is going away.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
  gtk_window_destroy(GTK_WINDOW(window_));
  drainMainContext();
}

bool WebKitTestHost::loadHTML(const std::string& html, const std::string& baseURI, int timeoutMs) {
  // State and records are reset before the load starts, so the wait cannot end on the previous
  // page's result and the records belong to the new page.
  loadState_ = 0;
  messages_.clear();
  assetRequests_.clear();
  resourceRequests_.clear();
  pageErrors_.clear();
  webkit_web_view_load_html(view_, html.c_str(), baseURI.c_str());
  return waitForLoad(timeoutMs);
}

bool WebKitTestHost::loadURI(const std::string& uri, int timeoutMs) {
  loadState_ = 0;
  messages_.clear();
  assetRequests_.clear();
  resourceRequests_.clear();
  pageErrors_.clear();
  webkit_web_view_load_uri(view_, uri.c_str());
  return waitForLoad(timeoutMs);
}

bool WebKitTestHost::waitForLoad(int timeoutMs) {
  // Zero means still loading, 1 finished and -1 failed. The second test turns a failure into
  // false; a timeout is false already.
  return waitUntil([this] { return loadState_ != 0; }, timeoutMs) && loadState_ == 1;
}

void WebKitTestHost::saveSnapshot(const std::string& name) {
  // The callback writes into this local, so the function stays until done is set, even after the
  // 20 second limit.
  struct Snapshot {
    bool done = false;
    GdkTexture* texture = nullptr;
  } snapshot;
  GCancellable* cancellable = g_cancellable_new();
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Snapshot*>(data);
        GError* error = nullptr;
        out->texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error) g_error_free(error);
        out->done = true;
      },
      &snapshot);
  if (!waitUntil([&] { return snapshot.done; }, 20000)) {
    // The callback still runs once, with the cancellation; wait for it.
    g_cancellable_cancel(cancellable);
    while (!snapshot.done) g_main_context_iteration(nullptr, TRUE);
  }
  g_object_unref(cancellable);
  // An error or a cancellation leaves no texture. The test is marked as failed but continues.
  if (!snapshot.texture) {
    ADD_FAILURE() << "no snapshot for " << name;
    return;
  }
  const std::filesystem::path folder = binaryDirectory() / "test-artifacts";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(gdk_texture_save_to_png(snapshot.texture, (folder / name).c_str())) << name;
  g_object_unref(snapshot.texture);
}

WebKitTestHost::Result WebKitTestHost::evaluate(const std::string& script, int timeoutMs) {
  Evaluation evaluation;
  GCancellable* cancellable = g_cancellable_new();
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      cancellable, onEvaluated, &evaluation);
  if (!waitUntil([&] { return evaluation.done; }, timeoutMs)) {
    // The callback still runs once, with the cancellation; wait for it.
    g_cancellable_cancel(cancellable);
    while (!evaluation.done) g_main_context_iteration(nullptr, TRUE);
    // Overwrites whatever the callback stored, so a script that finishes just as the cancellation
    // is sent still counts as timed out.
    evaluation.result = Result{false, nullptr, "timed out"};
  }
  g_object_unref(cancellable);
  return evaluation.result;
}

// A failed script is reported as a test failure with its first 400 characters, and the test
// carries on with the returned value.
nlohmann::json WebKitTestHost::eval(const std::string& script) {
  Result result = evaluate(script);
  if (!result.ok) ADD_FAILURE() << "script failed: " << result.error << "\n" << script.substr(0, 400);
  return result.value;
}

bool WebKitTestHost::waitForScript(const std::string& condition, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    // The parentheses keep a condition such as "a || b" whole, and the double negation turns a
    // result such as 3 into true. A condition that throws counts as not yet met, so it may name
    // things the page has still to create. The deadline is checked only between tries, so a slow
    // evaluation can run past it.
    Result result = evaluate("!!(" + condition + ")");
    if (result.ok && result.value == true) return true;
    pump(20);
  }
  return false;
}

bool WebKitTestHost::waitUntil(const std::function<bool()>& predicate, int timeoutMs) {
  return pumpUntil(nullptr, predicate, std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(1));
}

// Works by a round trip to the page: the main context runs until the answer is back, which gives
// messages already posted their turn.
void WebKitTestHost::flushMessages() { eval("true"); }

bool WebKitTestHost::waitForFrames(int timeoutMs) {
  // The outer callback runs before the next frame is painted, the inner one a frame later, so by
  // then one frame has gone through. The counter is reset first because a 2 left by an earlier
  // call would end the wait at once.
  eval("window.__framesDrawn = 0;"
       "requestAnimationFrame(() => requestAnimationFrame(() => { window.__framesDrawn = 2; })); true");
  return waitForScript("window.__framesDrawn === 2 && document.fonts.status === 'loaded'", timeoutMs);
}

void WebKitTestHost::drainMainContext() {
  sorvane::test::drainMainContext();
}

void WebKitTestHost::pump(int ms) { pumpFor(nullptr, std::chrono::milliseconds(ms), std::chrono::milliseconds(1)); }

std::vector<nlohmann::json> WebKitTestHost::messagesOfKind(std::string_view kind) const {
  std::vector<nlohmann::json> found;
  for (const auto& message : messages_) {
    // The object check comes first because value() throws on other JSON types. A message without a
    // kind is treated as having an empty one.
    if (message.is_object() && message.value("kind", std::string()) == kind) found.push_back(message);
  }
  return found;
}

std::string vendorText(std::string_view relativePath) {
  // A file that cannot be opened yields an empty string, not an error.
  std::ifstream in(resourceDirectory() / "Vendor" / std::string(relativePath), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string scriptElement(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The HTML parser ends a script at "</script" even inside a JavaScript string. Within a string
    // literal "<\/script" means the same text, but the parser does not recognise it.
    if (text.compare(i, 8, "</script") == 0) {
      escaped += "<\\/script";
      // The match is 8 characters long; 7 are skipped here and the loop adds the last, so a match
      // at 10 continues at 18.
      i += 7;
    } else {
      escaped += text[i];
    }
  }
  return "<script>" + escaped + "</script>\n";
}

std::string buildTestPage(const TestPage& page) {
  std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n";
  // The base comes before anything with a relative address, since it affects how those are
  // resolved.
  html += "<base href=\"" + page.baseHref + "\">\n";
  // The libraries are placed ahead of the page script, so they are already defined when it runs.
  if (page.withDOMPurify) html += scriptElement(vendorText("DOMPurify/purify.min.js"));
  if (page.withMorphdom) html += scriptElement(vendorText("Morphdom/morphdom.min.js"));
  html += render::MarkdownHTML::pageScript();
  // Must follow the page script, because the assignment needs window.Velmora to exist. The
  // caller's extra head content comes later still and can use both.
  html += "\n<script>window.Velmora.source = " + render::jsonStringLiteral(page.source) + ";</script>\n";
  html += page.extraHead;
  html += "</head><body>\n<article class=\"markdown-body\"";
  if (page.warmup) html += " data-warmup=\"1\" style=\"opacity: 0; pointer-events: none\"";
  // The article starts out empty. Its markup waits in a template, whose content the browser parses
  // but neither renders nor runs.
  html += "></article>\n<template id=\"md-article-source\">" + page.article + "</template>\n</body></html>\n";
  return html;
}

}  // namespace sorvane::test
