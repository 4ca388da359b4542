#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace sorvane::render::detail {

/// One thread that runs the jobs handed to it, in order. A JavaScriptCore
/// context is used only from the thread that owns it, so every call into it
/// goes through here; callers block until their job has run.
class JavaScriptThread {
public:
    JavaScriptThread();
    /// Runs the jobs already queued, then ends the thread.
    ~JavaScriptThread();
    JavaScriptThread(const JavaScriptThread&) = delete;
    JavaScriptThread& operator=(const JavaScriptThread&) = delete;

    /// Runs `job` on the thread and returns its result. Calling it from a job
    /// of this thread would wait for itself, so it runs such a job inline.
    template <class Job>
    auto run(Job&& job) -> std::invoke_result_t<Job&>
    {
        using Result = std::invoke_result_t<Job&>;
        if (std::this_thread::get_id() == worker_.get_id()) return job();
        // Shared, because the caller may wake and return while the worker is
        // still leaving the task.
        auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<Job>(job));
        auto future = task->get_future();
        post([task] { (*task)(); });
        return future.get();
    }

private:
    void post(std::function<void()> job);
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace sorvane::render::detail
