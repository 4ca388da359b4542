#pragma once

#include "platform/concurrency/MainLoop.h"
#include "platform/concurrency/ManualClock.h"
#include "platform/defaults/UserDefaults.h"
#include "preview/webview/MarkdownWebView.h"
#include "preview/webview/PreviewPopupService.h"

#include <asio/thread_pool.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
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

/// The program's one main loop, as in the application: work of a view may
/// come back to it after the view's test ended.
concurrency::MainLoop& sharedMainLoop();

/// The shared main loop's jobs with time on a clock the test moves, for
/// views whose delays a test drives; lives as long as the program.
class ManualClockMainLoop final : public concurrency::MainLoop {
public:
    explicit ManualClockMainLoop(concurrency::MainLoop& jobs) : jobs_(jobs) {}
    concurrency::ManualClock& clock() override { return clock_; }
    void post(concurrency::MainJob job) override { jobs_.post(std::move(job)); }

private:
    concurrency::MainLoop& jobs_;
    concurrency::ManualClock clock_;
};
ManualClockMainLoop& manualClockMainLoop();

/// A MarkdownWebView in a presented 800×600 window, with in-memory settings
/// for both stores; `replaced` counts the contents it put in place.
class WebViewWindowFixture : public ::testing::Test {
protected:
    void SetUp() override;
    /// Closes the window and the view, then lets their last work run.
    void TearDown() override;

    MarkdownWebView& openView(PageRenderer renderer, bool warmUp = false, std::filesystem::path vendorFolder = {});

    /// Runs what the main context has ready, without waiting for more.
    static void drainMainContext();
    /// Lets every background render started so far finish and come back;
    /// no render may start after it.
    void finishBackgroundRenders();

    std::shared_ptr<platform::UserDefaults> defaults;
    /// The view's loop; the shared one when null.
    concurrency::MainLoop* mainLoop = nullptr;
    /// The view's diagram and table windows; none when null.
    std::shared_ptr<PreviewPopupService> popups;
    /// Where the view renders in the background.
    std::unique_ptr<asio::thread_pool> renderThreads = std::make_unique<asio::thread_pool>(2);
    std::unique_ptr<MarkdownWebView> view;
    GtkWidget* window = nullptr;
    int replaced = 0;
};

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
