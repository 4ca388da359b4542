// Quitting the application while the workspace's work runs on the shared
// workers. The program joins the worker pool once the application has ended
// and before anything is destroyed, so work still running there holds the
// quit up until it is done.

#include "platform/concurrency/GLibMainLoop.h"
#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/ThreadPool.h"
#include "platform/defaults/UserDefaults.h"
#include "support/MainContextPump.h"
#include "support/TempDir.h"
#include "workspace/library/FolderAccess.h"
#include "workspace/library/InMemoryCredentialStore.h"
#include "workspace/ui/window/WorkspacePreviewApplication.h"

#include <gtest/gtest.h>
#include <gtkmm/application.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

// GTK, fontconfig and the accessibility bus keep allocations until the
// process ends; LeakSanitizer would report them, and they are not ours.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;

// A library's discovery that stands on a worker, as a large library's does,
// until its task is cancelled or the test lets it go.
class HeldDiscovery {
public:
    explicit HeldDiscovery(std::function<void()> entered) : entered_(std::move(entered)) {}

    LibraryDiscovery run(std::stop_token stop)
    {
        entered_();
        const std::stop_callback woken(stop, [this] {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            changed_.notify_all();
        });
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(60), [this] { return released_ || stopped_; });
        left_ = true;
        changed_.notify_all();
        return {};
    }

    /// Waits until the discovery has left on its own; whether it was asked
    /// to stop.
    bool leftWhenAskedToStop()
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(60), [this] { return left_; });
        return left_ && stopped_;
    }

    /// Lets the discovery go and waits until it has left.
    bool releaseAndWait()
    {
        std::unique_lock lock(mutex_);
        released_ = true;
        changed_.notify_all();
        return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return left_; });
    }

private:
    std::function<void()> entered_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    bool stopped_ = false;
    bool left_ = false;
};

asio::awaitable<LibraryDiscovery> discoverHeld(std::shared_ptr<HeldDiscovery> held, std::stop_token stop)
{
    // Named: g++ 12 copies a lambda made inside a co_await expression bitwise.
    auto discover = [held, stop = std::move(stop)] { return held->run(stop); };
    co_return co_await concurrency::runOn(concurrency::workerExecutor(), std::move(discover));
}

TEST(WorkspaceQuitGuiTest, QuittingWhileALibraryIsDiscoveredStopsTheDiscoveryBeforeTheWorkersAreJoined)
{
    sorvane::test::TempDir home{"workspace-quit-home"};
    for (const auto& [name, below] : std::vector<std::pair<const char*, const char*>>{
             {"HOME", ""}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"},
             {"XDG_STATE_HOME", "state"}}) {
        const fs::path value = home.path() / below;
        fs::create_directories(value);
        ::setenv(name, value.c_str(), 1);
    }
    sorvane::test::TempDir library{"workspace-quit-library"};
    library.write("a.md", "# A\n\nLinks to [[b]].\n");
    library.write("b.md", "# B\n");

    auto application = Gtk::Application::create("app.sorvane.WorkspaceQuitTest", Gio::Application::Flags::NON_UNIQUE);
    concurrency::GLibMainLoop main;
    auto held = std::make_shared<HeldDiscovery>([&main, application] {
        main.post(concurrency::MainJob([application] { application->quit(); }));
    });
    bool discovering = false;

    WorkspacePreviewApplication::Dependencies dependencies;
    dependencies.application = application.get();
    dependencies.main = &main;
    dependencies.arguments = {"sorvane", "--open-folder", library.path().string()};
    dependencies.makeState = [&](concurrency::MainLoop& loop, const WorkspaceLaunchOptions&) {
        auto services = WorkspaceStateDependencies::standard();
        services.discoverLibrary = [held, &discovering](std::shared_ptr<const LibrarySnapshot>, LibraryNoteMap,
                                                        std::stop_token stop) {
            discovering = true;
            return discoverHeld(held, std::move(stop));
        };
        return WorkspaceState::create(loop, SettingsStore(platform::makeInMemoryDefaults()),
                                      std::make_shared<FolderAccess>([] { return false; }),
                                      WorkspaceLibrary::Configuration::standard({}),
                                      std::make_shared<InMemoryCredentialStore>(), {}, home.path() / "models", {},
                                      nullptr, std::move(services));
    };
    std::unique_ptr<WorkspacePreviewApplication> preview;
    application->signal_activate().connect([&] {
        preview = std::make_unique<WorkspacePreviewApplication>(std::move(dependencies));
        preview->start();
    });

    char name[] = "sorvane";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(application->run(1, argv), 0);
    ASSERT_TRUE(discovering);
    // Here the program joins its workers.
    EXPECT_TRUE(held->leftWhenAskedToStop()) << "the discovery would hold the quit up until it is done";
    EXPECT_TRUE(held->releaseAndWait());
    // The discovery's end reaches the main loop before it goes.
    EXPECT_TRUE(sorvane::test::pumpUntil(g_main_context_default(),
                                         [&] { return !preview->state()->discoveryTask.isRunning(); },
                                         std::chrono::seconds(30)));
    preview.reset();
}

}  // namespace
}  // namespace sorvane::workspace
