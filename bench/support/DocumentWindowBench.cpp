/*
 * Sets up the surroundings in which benchmarks open document windows, and runs the GLib main
 * context until a condition holds. setUp has to come before windowDependencies, which hands out
 * pointers to what setUp made. The environment keeps ownership of the cache and the gate, so it
 * has to outlive the windows built on those dependencies.
 */
#include "DocumentWindowBench.h"

#include <glib.h>

#include <cstdlib>
#include <vector>

namespace sorvane::bench {

bool iterateUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // The iteration doesn't block, so the deadline is still checked when no events come; the
        // 200 microsecond sleep keeps an idle wait from spinning.
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
    }
    return true;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void DocumentWindowBenchEnvironment::setUp(const std::string& prefix, const std::string& applicationID)
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp writes the folder's name over the X's, so it needs a writable buffer with its own
    // closing null.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    folder = ::mkdtemp(buffer.data());
    ::setenv("HOME", folder.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    // GLib remembers the user folders once it has looked them up, so the variables above are set
    // first.
    application = Gtk::Application::create(applicationID, Gio::Application::Flags::NON_UNIQUE);
    application->register_application();
    application->hold();
    mainLoop = new concurrency::GLibMainLoop();
    defaults = platform::makeInMemoryDefaults();
    cache = std::make_unique<preview::DocumentSnapshotCache>(preview::DocumentSnapshotCache::Environment{
        folder / "snapshots", defaults, cacheThreads.get_executor(), cacheThreads.get_executor(), nullptr});
}

document::DocumentWindowController::Dependencies DocumentWindowBenchEnvironment::windowDependencies()
{
    document::DocumentWindowController::Dependencies dependencies;
    dependencies.application = application.get();
    dependencies.mainLoop = mainLoop;
    dependencies.defaults = defaults;
    dependencies.hasFinishedLaunching = [] { return true; };
    dependencies.snapshotCache = cache.get();
    dependencies.firstPaintGate = &gate;
    return dependencies;
}

}  // namespace sorvane::bench
