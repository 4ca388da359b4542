#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/strand.hpp>

#include <type_traits>

namespace sorvane::concurrency::detail {

// Executors that never run two handlers at once. Specialised next to each
// single-threaded executor type.
template <class T>
struct IsSerialExecutor : std::false_type {};
template <class E>
struct IsSerialExecutor<asio::strand<E>> : std::true_type {};

// Asio cancellation state may only be touched where its coroutine runs. On a
// multi-threaded executor (the worker pool) that needs a strand, so a
// cancellation emitted later is ordered with the coroutine's own steps.
// Serial executors are kept as they are: a strand over the main loop would
// put a strand service into the loop's context for no gain.
template <class Executor>
asio::any_io_executor serialised(const Executor& executor) {
    if constexpr (IsSerialExecutor<Executor>::value) {
        return asio::any_io_executor(executor);
    } else {
        return asio::any_io_executor(asio::make_strand(executor));
    }
}

}  // namespace sorvane::concurrency::detail
