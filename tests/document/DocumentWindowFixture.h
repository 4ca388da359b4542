#pragma once

#include "document/DocumentWindowControllerFactory.h"
#include "platform/concurrency/GLibMainLoop.h"
#include "platform/concurrency/ManualClock.h"
#include "support/TempDir.h"

#include <asio/thread_pool.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sorvane::document::test {

/// Document windows made by the real factory in a registered application,
/// with in-memory defaults, a private snapshot cache and a private launch
/// gate. XDG folders point into a temporary folder for the whole program.
class DocumentWindowFixture : public testing::Test {
protected:
    static void SetUpTestSuite();

    DocumentWindowFixture();
    ~DocumentWindowFixture() override;

    /// Opens `file` through the factory as the document controller does; the
    /// window is not shown yet.
    std::shared_ptr<DocumentWindowController> makeWindow(const std::filesystem::path& file);
    /// Writes `text` as `name` in the test folder (remembered in `file`), opens
    /// it and shows the window; null unless its first document was painted.
    std::shared_ptr<DocumentWindowController> openShown(const std::string& name, const std::string& text);

    /// Windows made from now on take their delays from `clock`, which the
    /// test moves with advance().
    void useManualClock();
    /// Windows made from now on learn from `registry` who opens Markdown on
    /// this system (GIO's registry before).
    void useMarkdownHandlers(MarkdownHandlerRegistry* registry);
    /// Windows made from now on find open targets with `catalog` and hand
    /// documents off through `system` (GIO's where null).
    void useOpenTargets(std::shared_ptr<settings::DesktopOpenTargetCatalog> catalog,
                        std::shared_ptr<HandoffSystem> system);
    /// Moves `clock` on, handing over pending main-loop work after each timer.
    void advance(concurrency::Clock::Duration duration);

    /// Iterates the main context until `done` or `timeoutMs` passed.
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000);
    static void pump(int ms);
    /// Runs what the main context has ready, without waiting for more.
    static void drainMainContext();
    /// Runs `body` as an async function in the page; its value as JSON text.
    static std::string evaluate(DocumentWindowController& window, const std::string& body);
    /// Renders the window (header bar and page) into
    /// $SORVANE_BINARY_DIR/test-artifacts/<name>; false when that failed.
    static bool saveScreenshot(Gtk::Window& window, const std::string& name);
    /// saveScreenshot once the window has drawn two frames since the call.
    static bool settledScreenshot(GtkWidget* window, const std::string& name);
    static bool settledScreenshot(Gtk::Window& window, const std::string& name);
    /// Evaluates `script` in the window's editor page: its JSON answer, or
    /// "no editor", "failed" or "timeout".
    static std::string evaluateInEditor(DocumentWindowController& window, const std::string& script);
    /// Opens the editor with the Edit button and types `text` at `offset`,
    /// until the window counts it as unsaved; false when a step failed.
    static bool typeInTheEditor(DocumentWindowController& window, const std::string& text, std::int64_t offset);
    /// Waits until the editor page has drawn two frames since the call, so a
    /// picture shows its latest text.
    static bool editorDrawn(DocumentWindowController& window);
    /// The same for the preview page.
    static bool previewDrawn(DocumentWindowController& window);
    /// Two frames drawn by a page since the call; `run` evaluates an
    /// expression in that page.
    static bool drewTwoFrames(const std::function<std::string(const std::string&)>& run);
    /// How light `widget`'s ink is as it draws itself now, from 0 (black) to
    /// 1 (white): the mean of the colour of its most opaque pixels, whatever
    /// lies under them. Empty when it drew nothing.
    static std::optional<double> inkLightness(Gtk::Widget& widget);
    /// The title's subtitle ("Edited"), empty while hidden.
    static std::string subtitle(DocumentWindowController& window);

    // First, so that it outlives the windows made with it.
    concurrency::ManualClock clock;
    sorvane::test::TempDir dir;
    std::shared_ptr<platform::UserDefaults> defaults = platform::makeInMemoryDefaults();
    asio::thread_pool cacheThreads{2};
    std::unique_ptr<preview::DocumentSnapshotCache> cache;
    FirstPaintWaitGate gate;
    bool hasFinishedLaunching = true;
    /// Reads for windows made after it is set (with useManualClock, say);
    /// the windows' own worker reader when null.
    app::DocumentReader* documentReader = nullptr;
    /// The document controller of windows made after it is set; none when
    /// null.
    app::MarkdownDocumentController* documentController = nullptr;
    /// Makes the Open dialogs of windows; none when empty.
    std::function<std::unique_ptr<app::OpenPanel>(Gtk::Window&)> makeOpenPanel;
    /// What the windows' Always on Top toggle asks of the application;
    /// nothing when empty.
    std::function<void(bool)> applyAlwaysOnTop;
    /// Whether the windows see an installed AI application.
    bool hasInstalledLLMApps = false;
    std::vector<const app::DocumentWindow*> closedWindows;
    /// The file openShown wrote last.
    std::filesystem::path file;
    std::unique_ptr<DocumentWindowControllerFactory> factory;

    static Glib::RefPtr<Gtk::Application> application;

private:
    void makeFactory(concurrency::Clock* windowClock);

    concurrency::Clock* windowClock_ = nullptr;
    MarkdownHandlerRegistry* markdownHandlers_ = nullptr;
    std::shared_ptr<settings::DesktopOpenTargetCatalog> openTargetCatalog_;
    std::shared_ptr<HandoffSystem> handoffSystem_;

public:
    static concurrency::GLibMainLoop* mainLoop;
};

}  // namespace sorvane::document::test
