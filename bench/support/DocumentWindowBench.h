#pragma once

#include "document/DocumentWindowControllerFactory.h"
#include "platform/concurrency/GLibMainLoop.h"
#include "platform/defaults/UserDefaults.h"
#include "preview/core/DocumentSnapshotCache.h"

#include <asio/thread_pool.hpp>
#include <gtkmm/application.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace sorvane::bench {

/// Runs the default main context until `done()` holds; false after
/// `timeoutMs`.
bool iterateUntil(const std::function<bool()>& done, int timeoutMs = 120000);

/// Milliseconds since `start`.
double msSince(std::chrono::steady_clock::time_point start);

/// What the benchmarks of real document windows share: a registered
/// application, the GLib main loop, in-memory defaults, a private snapshot
/// cache and first-paint gate, under private HOME and XDG folders. A
/// benchmark derives its own environment from it and makes `factory`.
struct DocumentWindowBenchEnvironment {
    std::filesystem::path folder;
    Glib::RefPtr<Gtk::Application> application;
    concurrency::GLibMainLoop* mainLoop = nullptr;
    std::shared_ptr<platform::UserDefaults> defaults;
    asio::thread_pool cacheThreads{2};
    std::unique_ptr<preview::DocumentSnapshotCache> cache;
    document::FirstPaintWaitGate gate;
    std::unique_ptr<document::DocumentWindowControllerFactory> factory;

    /// Makes the folder /tmp/<prefix>-XXXXXX with HOME and the XDG folders
    /// inside, then the application `applicationID`, the loop, the defaults
    /// and the cache.
    void setUp(const std::string& prefix, const std::string& applicationID);
    /// Window dependencies over these pieces, launch finished.
    document::DocumentWindowController::Dependencies windowDependencies();
};

}  // namespace sorvane::bench
