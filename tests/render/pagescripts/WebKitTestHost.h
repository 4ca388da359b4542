#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWidget GtkWidget;

namespace sorvane::test {

/// A GTK window with one WebKit web view, for tests that run page scripts in
/// the real engine. It registers the script message handler "velmoraHost"
/// (unless told not to) and records every message as JSON, and it serves
/// "md-asset:///__vendor/<file>" from the resource folder's Vendor/ (any
/// other md-asset path answers "not found"), recording each requested path;
/// <file> may name a subfolder, "fonts/KaTeX_Main-Regular.woff2".
/// Everything runs on the calling thread, which must be the test's main
/// thread; waiting iterates the default GLib main context.
class WebKitTestHost {
public:
  struct Options {
    bool hostBridge = true;
    /// Also registers "velmoraCopyCode", recording its bodies as messages
    /// { "handler": "velmoraCopyCode", "body": ... }.
    bool copyCodeHandler = false;
    /// User scripts added at document start to the main frame of every page.
    std::vector<std::string> userScripts;
    /// Records the page's uncaught errors, failed resources, rejected
    /// promises and console.error calls as pageErrors().
    bool reportPageErrors = false;
    int width = 900;
    int height = 700;
  };

  struct Result {
    bool ok = false;
    nlohmann::json value;  ///< null for undefined and for values JSON cannot hold
    std::string error;
  };

  WebKitTestHost();
  explicit WebKitTestHost(Options options);
  ~WebKitTestHost();
  WebKitTestHost(const WebKitTestHost&) = delete;
  WebKitTestHost& operator=(const WebKitTestHost&) = delete;

  /// Loads `html` with `baseURI` and waits until the load finished; false on
  /// failure or timeout.
  bool loadHTML(const std::string& html, const std::string& baseURI = "md-asset:///doc/", int timeoutMs = 30000);
  /// Loads `uri` and waits until the load finished; false on failure or timeout.
  bool loadURI(const std::string& uri, int timeoutMs = 30000);

  /// Evaluates a script in the page's main world and waits for its answer.
  Result evaluate(const std::string& script, int timeoutMs = 20000);
  /// evaluate(), reporting a failed evaluation as a test failure; null then.
  nlohmann::json eval(const std::string& script);

  /// Evaluates `condition` until it answers true; false on timeout.
  bool waitForScript(const std::string& condition, int timeoutMs = 20000);
  bool waitUntil(const std::function<bool()>& predicate, int timeoutMs);
  /// Runs the main loop for about `ms` milliseconds.
  void pump(int ms);
  /// Returns once every message the page posted before this call has been
  /// received: they travel the same connection ahead of this call's answer.
  void flushMessages();
  /// Returns once the page's fonts have loaded and it has drawn two frames
  /// since the call, so a snapshot shows what the page settled on.
  bool waitForFrames(int timeoutMs = 20000);
  /// Runs what the main context has ready, without waiting for more.
  static void drainMainContext();

  const std::vector<nlohmann::json>& messages() const { return messages_; }
  std::vector<nlohmann::json> messagesOfKind(std::string_view kind) const;
  void clearMessages() { messages_.clear(); }
  const std::vector<std::string>& assetRequests() const { return assetRequests_; }
  /// The URI of every resource the view started to load, the page included.
  const std::vector<std::string>& resourceRequests() const { return resourceRequests_; }
  /// With Options::reportPageErrors, "kind: text" for each error of the page.
  const std::vector<std::string>& pageErrors() const { return pageErrors_; }

  /// Saves the visible part of the page as test-artifacts/`name` (a PNG) in
  /// the build tree, reporting a failure as a test failure.
  void saveSnapshot(const std::string& name);

  WebKitWebView* view() const { return view_; }

  // Used by the C callbacks.
  void recordMessage(nlohmann::json message) { messages_.push_back(std::move(message)); }
  void recordAssetRequest(std::string path) { assetRequests_.push_back(std::move(path)); }
  void recordResourceRequest(std::string uri) { resourceRequests_.push_back(std::move(uri)); }
  void recordPageError(std::string text) { pageErrors_.push_back(std::move(text)); }
  void setLoadState(int state) { loadState_ = state; }

private:
  bool waitForLoad(int timeoutMs);

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::vector<nlohmann::json> messages_;
  std::vector<std::string> assetRequests_;
  std::vector<std::string> resourceRequests_;
  std::vector<std::string> pageErrors_;
  int loadState_ = 0;  // 0 loading, 1 finished, -1 failed
};

/// The parts of a minimal preview page: the doctype, a base element, the
/// DOMPurify and morphdom libraries from Vendor/, the page script, the
/// document's source, extra head text (renderer scripts), an empty article
/// and the template "md-article-source" holding `article`.
struct TestPage {
  std::string article;
  std::string source;
  std::string extraHead;
  std::string baseHref = "md-asset:///doc/";
  bool warmup = false;
  bool withDOMPurify = true;
  bool withMorphdom = true;
};

std::string buildTestPage(const TestPage& page);

/// The text of a file in the resource folder's Vendor/, empty when missing.
std::string vendorText(std::string_view relativePath);

/// The text as the body of a script element.
std::string scriptElement(std::string_view text);

}  // namespace sorvane::test
