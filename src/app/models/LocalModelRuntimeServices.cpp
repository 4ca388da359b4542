/*
 * Ties the model bridge, the self test and the termination wait together through one shared gate.
 * prepareSelfTest has to come before runModelRuntimeSelfTest, which reports failure without a
 * loop; the loop it stores also decides whether the termination wait has a second part. That part
 * watches a progress object shared with the self test.
 */
#include "app/models/LocalModelRuntimeServices.h"

#include "platform/concurrency/Clock.h"
#include "platform/concurrency/RunOn.h"
#include "workspace/summaries/LocalSummaryRuntimeRegistry.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace sorvane::app {

namespace {

std::chrono::milliseconds stepDelayFromEnvironment() {
    const char* text = std::getenv("SORVANE_MODEL_SELFTEST_STEP_DELAY_MS");
    if (!text) return std::chrono::milliseconds(0);
    unsigned value = 0;
    const auto end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    // The whole text has to be a number from 0 to 10000: "250" gives 250 ms, while "250ms" stops
    // at the "m" and, like "10001", gives no delay.
    if (error != std::errc() || stop != end || value > 10000) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(value);
}

// Checks again every millisecond until the line is joined or the check is no longer running, and
// ends at once if none runs. The progress is held by value so the coroutine frame keeps it alive
// across each sleep.
asio::awaitable<void> waitForJoinedLine(concurrency::MainLoop* main, std::shared_ptr<workspace::SelfTestQuitProgress> progress) {
    while (progress->running && !progress->joined) {
        co_await concurrency::sleepFor(main->clock(), std::chrono::milliseconds(1));
    }
}

}  // namespace

LocalModelRuntimeServices::LocalModelRuntimeServices(std::FILE* output)
    : output_(output), stepDelay_(stepDelayFromEnvironment()) {}

workspace::ModelServiceBridge& LocalModelRuntimeServices::bridge(concurrency::MainLoop& main) {
    if (!bridge_) {
        bridge_ = std::make_unique<workspace::ModelServiceBridge>(main, gate_, workspace::LocalSummaryRuntimeRegistry::shared());
    }
    return *bridge_;
}

void LocalModelRuntimeServices::activateWorkspaceRuntimes(
    concurrency::MainLoop& main, const std::shared_ptr<workspace::ModelServiceWorkspace>& workspace) {
    bridge(main).activateReadyRuntimes(*workspace);
    bridge(main).bindCaptionRefresh(workspace);
}

void LocalModelRuntimeServices::prepareSelfTest(concurrency::MainLoop& main, std::function<void()> requestTermination) {
    selfTestMain_ = &main;
    requestTermination_ = std::move(requestTermination);
}

asio::awaitable<std::int32_t> LocalModelRuntimeServices::runModelRuntimeSelfTest(std::vector<std::string> arguments) {
    if (!selfTestMain_) {
        std::fputs("SELFTEST_RESULT FAIL(1)\n", output_);
        std::fflush(output_);
        co_return 1;
    }
    workspace::ModelRuntimeSelfTestContext context;
    context.main = selfTestMain_;
    context.gate = &gate_;
    context.requestTermination = requestTermination_;
    context.quitProgress = quitProgress_;
    context.output = output_;
    context.decodeStepDelay = stepDelay_;
    co_return co_await workspace::runModelRuntimeSelfTest(std::move(arguments), std::move(context));
}

asio::awaitable<void> LocalModelRuntimeServices::prepareModelRuntimesForTermination() {
    // The drain needs only the gate, so it works even when no bridge was ever made.
    co_await workspace::ModelServiceBridge::drain(gate_);
    if (selfTestMain_) {
        auto wait = waitForJoinedLine(selfTestMain_, quitProgress_);
        // Polling runs on the self test's own loop, whichever executor awaits this function.
        co_await concurrency::runOn(selfTestMain_->executor(), std::move(wait));
    }
}

}  // namespace sorvane::app
