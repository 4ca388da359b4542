/*
 * Both constructors end in one strand, made over the shared worker executor by default.
 */
#include "platform/concurrency/Actor.h"

#include "platform/concurrency/ThreadPool.h"

namespace sorvane::concurrency {

Actor::Actor() : Actor(asio::any_io_executor(workerExecutor())) {}

Actor::Actor(asio::any_io_executor base) : strand_(asio::make_strand(std::move(base))) {}

}  // namespace sorvane::concurrency
