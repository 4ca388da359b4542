/*
 * Feeds a queue of jobs to a single worker thread, with the queue and the stop flag guarded by one
 * mutex. The destructor sets the flag, wakes the worker and joins it.
 */
#include "render/highlighter/detail/JavaScriptThread.h"

namespace sorvane::render::detail {

JavaScriptThread::JavaScriptThread() : worker_([this] { loop(); }) {}

JavaScriptThread::~JavaScriptThread()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void JavaScriptThread::post(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void JavaScriptThread::loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // The wait ended with no job, so stopping_ must be set; jobs still queued at shutdown
            // run first.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs with the mutex released, so other threads can post meanwhile.
        job();
    }
}

}  // namespace sorvane::render::detail
