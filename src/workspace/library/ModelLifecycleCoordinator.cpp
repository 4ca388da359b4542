/*
 * Remembers one runtime identifier and turns each change of it into a detached task on the main
 * loop. The identifier changes before the task is spawned, so a second call with the same id, or a
 * second unregister, starts nothing even while the first task is pending. A task's failure reaches
 * only the log and leaves the identifier as it was set.
 */
#include "workspace/library/ModelLifecycleCoordinator.h"

#include "platform/log/Logger.h"

#include <asio/co_spawn.hpp>

#include <exception>

namespace sorvane::workspace {

namespace {

// A registry that fails is logged: nothing waits for these tasks.
void spawnOnMain(concurrency::MainLoop& main, asio::awaitable<void> task, const char* what) {
    // The handler keeps `what` as a bare pointer until the task ends, so the text must live that
    // long; the callers pass string literals.
    asio::co_spawn(main.executor(), std::move(task), [what](std::exception_ptr error) {
        if (!error) return;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& failure) {
            platform::Logger{platform::appSubsystem(), "models"}.error("{} of the summary runtime failed: {}", what,
                                                                               failure.what());
        } catch (...) {
            platform::Logger{platform::appSubsystem(), "models"}.error("{} of the summary runtime failed", what);
        }
    });
}

}  // namespace

ModelLifecycleCoordinator::ModelLifecycleCoordinator(concurrency::MainLoop& main, Registry registry)
    : main_(main), registry_(std::move(registry)) {}

void ModelLifecycleCoordinator::registerSummaryRuntime(std::string id, Runtime runtime) {
    if (summaryRuntimeID_ == id) return;
    summaryRuntimeID_ = std::move(id);
    spawnOnMain(main_, registry_.registerRuntime(std::move(runtime)), "Registration");
}

void ModelLifecycleCoordinator::unregisterSummaryRuntime() {
    if (!summaryRuntimeID_) return;
    summaryRuntimeID_.reset();
    spawnOnMain(main_, registry_.clear(), "Clearing");
}

}  // namespace sorvane::workspace
