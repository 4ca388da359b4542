#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace sorvane::concurrency {
class MainLoop;
class MainJob;
}  // namespace sorvane::concurrency

namespace sorvane::concurrency::detail {

/// The way into a main loop that its executors hold. It outlives the loop: a
/// thread still running when the loop has gone (a download at quit) posts
/// through an executor it kept, and that post must not reach the dead loop.
/// Thread-safe.
class MainLoopEntry {
public:
    explicit MainLoopEntry(MainLoop& loop) : loop_(&loop) {}

    /// Hands `job` to the loop. Once the loop is closed the job never runs: on
    /// the thread that closed it the job is destroyed (as the loop destroys
    /// the jobs still queued), on any other it is abandoned, never destroyed.
    void post(MainJob job);

    /// From now on every post is abandoned; returns when the posts already
    /// handed to the loop have left it. The loop's thread, as its destructor
    /// begins; later calls do nothing.
    void close();

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    MainLoop* loop_;
    std::thread::id closedOn_;
    int posting_ = 0;
};

}  // namespace sorvane::concurrency::detail
