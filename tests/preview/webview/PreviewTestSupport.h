#pragma once

#include "preview/webview/MarkdownWebView.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sorvane::preview::test {

/// A page builder for tests: the Markdown is taken as the article's HTML and
/// wrapped in the real page script. An article with an element of class
/// "math" needs the math renderer: the page then loads KaTeX through the
/// asset scheme and renders each formula once, counting renders in
/// window.__mathRenders. A request whose Markdown is in `gates` waits until
/// its future is ready. Thread-safe.
class StubPageRenderer {
public:
    struct Call {
        std::string label;
        std::string markdown;
        std::thread::id thread;
    };

    RenderedPage render(const PageRenderRequest& request);
    PageRenderer asRenderer();

    void gate(const std::string& markdown, std::shared_future<void> until);
    std::vector<Call> calls() const;
    std::size_t displayCalls() const;

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::map<std::string, std::shared_future<void>> gates_;
};

/// Initialises GTK once.
void initialiseGtk();

/// Iterates the default main context until `done` or `timeoutMs` passed.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000);

/// Runs the main context for about `ms` milliseconds.
void pump(int ms);

/// Runs `body` as an async function in the page and waits for its value
/// (as JSON; null for undefined); {"error": message} when it throws.
nlohmann::json callAsync(WebKitWebView* view, const std::string& body, int timeoutMs = 20000);

/// Counts the loads the web view starts.
class LoadCounter {
public:
    explicit LoadCounter(WebKitWebView* view);
    ~LoadCounter();
    int started() const { return started_; }

private:
    static void onLoadChanged(WebKitWebView*, int event, void* data);
    WebKitWebView* view_;
    int started_ = 0;
};

}  // namespace sorvane::preview::test
