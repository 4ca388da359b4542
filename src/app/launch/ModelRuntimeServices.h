#pragma once

#include <asio/awaitable.hpp>

#include "platform/concurrency/MainLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sorvane::workspace {
class ModelServiceWorkspace;
class ModelServiceBridge;
}

namespace sorvane::app {

/// What the application shell needs from the local model runtime. Both
/// operations are awaited from the main thread; where their work runs is the
/// runtime's business.
class ModelRuntimeServices {
public:
    virtual ~ModelRuntimeServices() = default;

    /// Called once before runModelRuntimeSelfTest: the loop the self test runs
    /// on, and how it asks the application to terminate (the path of the Quit
    /// command). The default ignores both.
    virtual void prepareSelfTest(concurrency::MainLoop& main, std::function<void()> requestTermination) {
        (void)main;
        (void)requestTermination;
    }

    /// Runs the model self test with the process arguments (program path
    /// included) and gives the process exit status it ends with.
    virtual asio::awaitable<std::int32_t> runModelRuntimeSelfTest(std::vector<std::string> arguments) = 0;

    /// Stops admitting model jobs and waits for the running one to end.
    /// Never fails.
    virtual asio::awaitable<void> prepareModelRuntimesForTermination() = 0;

    // Workspace window
    /// At the workspace's first start: makes the runtimes of the models that
    /// are ready for `workspace` and binds its caption refresh, holding it
    /// weakly (the caller keeps it). The default does nothing.
    virtual void activateWorkspaceRuntimes(concurrency::MainLoop& main,
                                           const std::shared_ptr<workspace::ModelServiceWorkspace>& workspace) {
        (void)main;
        (void)workspace;
    }
    /// The model service bridge the workspace's models pane works through;
    /// none by default.
    virtual workspace::ModelServiceBridge* workspaceModelBridge(concurrency::MainLoop& main) {
        (void)main;
        return nullptr;
    }
};

}  // namespace sorvane::app
