#include "platform/concurrency/detail/MainLoopEntry.h"

#include "platform/concurrency/MainLoop.h"

namespace sorvane::concurrency::detail {

void MainLoopEntry::post(MainJob job) {
    MainLoop* loop = nullptr;
    bool onClosingThread = false;
    {
        std::lock_guard lock(mutex_);
        if (loop_) {
            loop = loop_;
            ++posting_;
        } else {
            onClosingThread = closedOn_ == std::this_thread::get_id();
        }
    }
    if (!loop) {
        // The job's handler may own coroutine frames whose locals belong to
        // the main thread, which is ending the process by now: destroying
        // them on this thread would run their destructors here.
        if (!onClosingThread) static_cast<void>(new MainJob(std::move(job)));
        return;  // a job destroyed here may post again, outside the lock
    }
    // Outside the lock: a loop may drop a job it refuses, and dropping it may post again.
    loop->post(std::move(job));
    std::lock_guard lock(mutex_);
    if (--posting_ == 0) idle_.notify_all();
}

void MainLoopEntry::close() {
    std::unique_lock lock(mutex_);
    if (!loop_) return;
    loop_ = nullptr;
    closedOn_ = std::this_thread::get_id();
    idle_.wait(lock, [this] { return posting_ == 0; });
}

}  // namespace sorvane::concurrency::detail
