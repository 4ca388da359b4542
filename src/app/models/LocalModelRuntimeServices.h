#pragma once

#include "app/launch/ModelRuntimeServices.h"
#include "workspace/models/SerialGate.h"
#include "workspace/models/bridge/ModelServiceBridge.h"
#include "workspace/models/selftest/ModelRuntimeSelfTest.h"

#include <chrono>
#include <cstdio>
#include <memory>

namespace sorvane::app {

/// The local model runtime behind the application shell: the one gate all
/// model jobs of the process share, the model service bridge over it (made
/// with the workspace's main loop when first asked for), the self test and the
/// termination drain. Main thread.
class LocalModelRuntimeServices final : public ModelRuntimeServices {
public:
    /// Reads the self test's step delay, a test seam, from
    /// $SORVANE_MODEL_SELFTEST_STEP_DELAY_MS (whole milliseconds; ignored when
    /// not a number).
    explicit LocalModelRuntimeServices(std::FILE* output = stdout);

    void prepareSelfTest(concurrency::MainLoop& main, std::function<void()> requestTermination) override;
    asio::awaitable<std::int32_t> runModelRuntimeSelfTest(std::vector<std::string> arguments) override;
    /// The bridge's drain; then, while the self test's quit check waits for a
    /// generation, until that generation's line is written.
    asio::awaitable<void> prepareModelRuntimesForTermination() override;

    workspace::SerialGate& gate() { return gate_; }
    /// The bridge of the process, made on first use with `main`, which must be
    /// the loop of every later call.
    workspace::ModelServiceBridge& bridge(concurrency::MainLoop& main);
    // Workspace window
    void activateWorkspaceRuntimes(concurrency::MainLoop& main,
                                   const std::shared_ptr<workspace::ModelServiceWorkspace>& workspace) override;
    workspace::ModelServiceBridge* workspaceModelBridge(concurrency::MainLoop& main) override { return &bridge(main); }

private:
    std::FILE* output_;
    std::chrono::milliseconds stepDelay_{0};
    workspace::SerialGate gate_;
    std::unique_ptr<workspace::ModelServiceBridge> bridge_;
    concurrency::MainLoop* selfTestMain_ = nullptr;
    std::function<void()> requestTermination_;
    std::shared_ptr<workspace::SelfTestQuitProgress> quitProgress_ = std::make_shared<workspace::SelfTestQuitProgress>();
};

}  // namespace sorvane::app
