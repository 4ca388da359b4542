#pragma once

#include "platform/concurrency/MainLoop.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sorvane::workspace {

class LocalSummaryGenerating;

/// Records which on-device summary runtime is registered with the summaries'
/// registry, so a runtime is registered once and cleared only by its owner.
/// Main thread. Registration and clearing happen in tasks started on the main
/// loop that complete after the call returns, in no guaranteed order relative
/// to later calls.
class ModelLifecycleCoordinator {
public:
    using Runtime = std::shared_ptr<LocalSummaryGenerating>;

    /// Where the runtime goes: the summaries' registry actor.
    struct Registry {
        std::function<asio::awaitable<void>(Runtime)> registerRuntime;
        std::function<asio::awaitable<void>()> clear;
    };

    ModelLifecycleCoordinator(concurrency::MainLoop& main, Registry registry);

    /// The identifier of the registered runtime; absent at creation.
    const std::optional<std::string>& summaryRuntimeID() const { return summaryRuntimeID_; }

    /// Records `id` and registers `runtime` in a main-loop task; does nothing
    /// when `id` is the one already recorded.
    void registerSummaryRuntime(std::string id, Runtime runtime);

    /// Forgets the identifier and clears the registry in a main-loop task;
    /// does nothing when none is recorded.
    void unregisterSummaryRuntime();

private:
    concurrency::MainLoop& main_;
    Registry registry_;
    std::optional<std::string> summaryRuntimeID_;
};

}  // namespace sorvane::workspace
