#pragma once

#include "platform/concurrency/Actor.h"
#include "workspace/summaries/LocalSummaryGenerating.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <memory>

namespace sorvane::workspace {

/// Where the model side puts the on-device summariser once its model is
/// ready, and takes it away again; the summary service reads it for every
/// document. An actor: operations run one at a time on its strand and resume
/// the caller on its own executor. A reader keeps the runtime it read alive
/// for as long as it holds it, even after a clear().
class LocalSummaryRuntimeRegistry : public concurrency::Actor {
public:
    using Runtime = std::shared_ptr<LocalSummaryGenerating>;

    /// Empty, on the shared pool or on `base`.
    LocalSummaryRuntimeRegistry() = default;
    explicit LocalSummaryRuntimeRegistry(asio::any_io_executor base) : Actor(std::move(base)) {}

    /// The one registry of the process, made on first use (safe when threads
    /// race to it) and never destroyed.
    static LocalSummaryRuntimeRegistry& shared();

    /// Makes `runtime` the registered one, replacing any before it.
    asio::awaitable<void> registerRuntime(Runtime runtime);
    /// Removes the registered runtime, if any.
    asio::awaitable<void> clear();
    /// The registered runtime now, or null.
    asio::awaitable<Runtime> current();

private:
    asio::awaitable<void> setOnActor(Runtime runtime);
    asio::awaitable<Runtime> currentOnActor();

    Runtime runtime_;
};

}  // namespace sorvane::workspace
