#include "platform/concurrency/ThreadPool.h"

#include <algorithm>
#include <thread>

namespace sorvane::concurrency {

namespace {

asio::thread_pool& interactiveThreadPool() {
    // Leaked for the same reason as the shared pool.
    static asio::thread_pool* pool = new asio::thread_pool(kInteractiveThreads);
    return *pool;
}

}  // namespace

asio::thread_pool& sharedThreadPool() {
    // Leaked on purpose: destroying it at exit would destroy abandoned
    // handlers whose coroutines point at objects already gone.
    static asio::thread_pool* pool =
        new asio::thread_pool(std::max(2u, std::thread::hardware_concurrency()));
    return *pool;
}

asio::thread_pool::executor_type workerExecutor() { return sharedThreadPool().get_executor(); }

asio::thread_pool::executor_type interactiveExecutor() { return interactiveThreadPool().get_executor(); }

void shutdownSharedThreadPool() {
    auto& interactive = interactiveThreadPool();
    auto& pool = sharedThreadPool();
    interactive.stop();
    pool.stop();
    interactive.join();
    pool.join();
}

}  // namespace sorvane::concurrency
