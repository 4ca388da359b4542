// Rebuilding the workspace sidebar over a library of 20,000 files twelve
// folders deep: the rows alone, and the outline's whole model swap with the
// remembered folders expanded again. A GUI program: run it under
// tests/support/with-display.
#include "platform/concurrency/GLibMainLoop.h"
#include "platform/defaults/UserDefaults.h"
#include "workspace/library/InMemoryCredentialStore.h"
#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/window/WorkspaceSidebar.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace sorvane;
using namespace sorvane::workspace;
namespace fs = std::filesystem;

// 20,000 files: 20 top folders, each a chain twelve deep with files at every level.
std::shared_ptr<LibrarySnapshot> deepSnapshot()
{
    auto snapshot = std::make_shared<LibrarySnapshot>();
    snapshot->root = "/bench/library";
    snapshot->rootName = "library";
    constexpr int kTop = 20;
    constexpr int kDepth = 12;
    // 20000 / 240 is 83 in whole numbers, and 240 * 83 makes only 19,920 files, so one is added:
    // 84 a level. A full chain then holds 1,008 files, the first 19 chains take 19,152 and the
    // last gets the remaining 848.
    constexpr int kFilesPerLevel = 20000 / (kTop * kDepth) + 1;
    int made = 0;
    for (int top = 0; top < kTop; ++top) {
        // Built from the deepest level up, so each folder holds its child.
        std::optional<LibraryFolder> below;
        std::string prefix = "top" + std::to_string(top);
        std::vector<std::string> ids{prefix};
        // Each id is its parent's id plus one segment, from "top0" to "top0/level11", so an id
        // doubles as a path below the root.
        for (int level = 1; level < kDepth; ++level) ids.push_back(ids.back() + "/level" + std::to_string(level));
        for (int level = kDepth - 1; level >= 0; --level) {
            LibraryFolder folder{ids[level], fs::path(ids[level]).filename().string(), {}, 0};
            if (below) {
                // Counts include the folders beneath: the deepest folder of a full chain reports
                // 84 files, the one above it 168 and the top one 1,008.
                folder.totalCount += below->totalCount;
                folder.children.push_back({*below});
            }
            // `made` runs on across folders and chains and stops the total at exactly 20,000. In
            // the last chain levels 11 to 2 are filled, level 1 gets 8 files and the top folder
            // none, only its child.
            for (int file = 0; file < kFilesPerLevel && made < 20000; ++file, ++made) {
                LibraryFile entry;
                entry.id = ids[level] + "/note" + std::to_string(file) + ".md";
                entry.name = "note" + std::to_string(file);
                entry.url = snapshot->root / entry.id;
                folder.children.push_back({entry});
                snapshot->filesByID.emplace(entry.id, entry);
                ++folder.totalCount;
            }
            below = std::move(folder);
        }
        snapshot->totalCount += below->totalCount;
        snapshot->children.push_back({*below});
    }
    return snapshot;
}

struct Environment {
    Environment()
    {
        static const std::string home = [] {
            // mkdtemp writes the final name into the template in place, so this must be a writable
            // array.
            char pattern[] = "/tmp/sidebar-bench-XXXXXX";
            return std::string(::mkdtemp(pattern));
        }();
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        // The environment is changed first because GLib works out the user directories once and
        // keeps them; a later change could leave the benchmark on the user's own folders.
        gtk_init();
        Gtk::init_gtkmm_internals();
        state = WorkspaceState::create(loop, SettingsStore(platform::makeInMemoryDefaults()),
                                       std::make_shared<FolderAccess>([] { return false; }),
                                       WorkspaceLibrary::Configuration::standard({}),
                                       std::make_shared<InMemoryCredentialStore>(), {}, fs::path(home) / "models", {},
                                       nullptr);
        state->libraryTree.set(deepSnapshot());
        state->usingSample.set(false);
        state->route.set(WorkspaceRoute::reader);
        sidebar = std::make_unique<WorkspaceSidebar>(state, loop);
        window = std::make_unique<Gtk::Window>();
        window->set_child(*sidebar);
        window->set_default_size(300, 900);
        window->present();
    }
    concurrency::GLibMainLoop loop;
    std::shared_ptr<WorkspaceState> state;
    std::unique_ptr<Gtk::Window> window;
    std::unique_ptr<WorkspaceSidebar> sidebar;
};

Environment& environment()
{
    // Built on first use and never deleted, so both benchmarks share one window and no widget is
    // torn down during static destruction at exit.
    static Environment* shared = new Environment();
    return *shared;
}

void BM_SidebarRows(benchmark::State& run)
{
    // Fetched before the timed loop, so building the tree and the window is not measured.
    auto& env = environment();
    for (auto _ : run) benchmark::DoNotOptimize(buildSidebarRoots(*env.state));
}
BENCHMARK(BM_SidebarRows)->Unit(benchmark::kMillisecond);

// The outline's whole rebuild: new rows, a new model, the remembered
// expansions applied again.
void BM_SidebarRebuild(benchmark::State& run)
{
    auto& env = environment();
    for (auto _ : run) {
        env.sidebar->reloadTree();
        // Runs main-loop work that is already due, without blocking, so that what the reload left
        // queued counts towards its own pass and not the next.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    run.counters["rows"] = double(env.sidebar->visibleNodes().size());
}
BENCHMARK(BM_SidebarRebuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
