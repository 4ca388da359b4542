/*
 * Queues each job on a strand of the shared pool; post() never runs a job inside the submit()
 * call.
 */
#include "editor/core/LiveRefreshWorker.h"

#include "platform/concurrency/ThreadPool.h"

#include <asio/post.hpp>

namespace sorvane::editor {

StrandLiveRefreshWorker::StrandLiveRefreshWorker() : strand_(asio::make_strand(concurrency::workerExecutor())) {}

void StrandLiveRefreshWorker::submit(std::function<void()> job) { asio::post(strand_, std::move(job)); }

}  // namespace sorvane::editor
