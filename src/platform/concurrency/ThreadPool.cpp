#include "platform/concurrency/ThreadPool.h"

#include <algorithm>
#include <thread>

namespace sorvane::concurrency {

asio::thread_pool& sharedThreadPool() {
    // Leaked on purpose: destroying it at exit would destroy abandoned
    // handlers whose coroutines point at objects already gone.
    static asio::thread_pool* pool =
        new asio::thread_pool(std::max(2u, std::thread::hardware_concurrency()));
    return *pool;
}

asio::thread_pool::executor_type workerExecutor() { return sharedThreadPool().get_executor(); }

void shutdownSharedThreadPool() {
    auto& pool = sharedThreadPool();
    pool.stop();
    pool.join();
}

}  // namespace sorvane::concurrency
