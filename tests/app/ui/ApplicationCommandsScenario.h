#pragma once

#include "ChildProcessScenario.h"

#include "app/launch/StandInModelRuntimeServices.h"
#include "app/ui/AppDelegate.h"
#include "document/DocumentWindowController.h"
#include "support/TempDir.h"

#include <webkit/webkit.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sorvane::app::test {

/// The real application in a test: HOME in the test's folder, the given
/// files opened at launch, and a body that runs once it has started. Main
/// thread of the scenario's process.
class ApplicationScenario {
public:
    ApplicationScenario(const sorvane::test::TempDir& dir, std::vector<std::filesystem::path> files,
                        std::filesystem::path relaunchExecutable = {});
    ~ApplicationScenario();

    AppDelegate& delegate() { return *delegate_; }
    /// Runs the application loop; `body` runs on its first turn, and then,
    /// with `quitAfterBody`, the application is asked to quit.
    void run(std::function<void()> body, bool quitAfterBody = true);
    int exitStatus() const { return exitStatus_; }

    /// Runs the main loop until `done` or `limit` passed.
    static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60));
    /// Runs what the main loop has ready, idle work included.
    static void drain();
    /// `count` document windows whose pages have painted and are ready.
    bool waitForWindows(std::size_t count);
    std::vector<std::shared_ptr<document::DocumentWindowController>> windows() const;
    /// The windows' page states, for failure reports.
    std::string describeWindows() const;

    /// The state of the string-valued application action `name`.
    std::string actionState(const char* name);
    std::shared_ptr<platform::UserDefaults> sharedSuite() const;
    /// The window as its next frames draw it, as test-artifacts/`name`.
    static bool screenshot(Gtk::Window& window, const std::string& name);

private:
    std::vector<std::filesystem::path> files_;
    StandInModelRuntimeServices models_;
    std::unique_ptr<AppDelegate> delegate_;
    int exitStatus_ = -1;
};

/// Counts the full page loads of a window's preview from its creation on.
class PageLoads {
public:
    explicit PageLoads(document::DocumentWindowController& window);
    ~PageLoads();
    PageLoads(PageLoads&& other) noexcept;
    PageLoads(const PageLoads&) = delete;
    PageLoads& operator=(const PageLoads&) = delete;

    int finished() const { return *finished_; }
    void reset() { *finished_ = 0; }

private:
    WebKitWebView* view_ = nullptr;
    gulong handler_ = 0;
    std::unique_ptr<int> finished_ = std::make_unique<int>(0);
};

/// The JSON text of `script`'s value in the window's page; "failed" or
/// "timeout" otherwise.
std::string evaluate(document::DocumentWindowController& window, const std::string& script);

}  // namespace sorvane::app::test
