#include "app/launch/ModelSelfTestLaunch.h"

#include "app/core/AppRelauncher.h"
#include "app/launch/TerminationCoordinator.h"

#include "platform/concurrency/GLibMainLoop.h"
#include "platform/concurrency/TaskHandle.h"
#include "platform/log/Logger.h"

#include <glib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace sorvane::app {

namespace {

// The quit check expects the process to end only after the running generation:
// the limit stays above a model job's own 60 s limit.
constexpr std::chrono::seconds kSelfTestModelShutdownLimit{90};

}  // namespace

std::int32_t runModelRuntimeSelfTestMode(ModelRuntimeServices& services, std::vector<std::string> arguments) {
    concurrency::GLibMainLoop main;
    std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop(g_main_loop_new(main.context(), FALSE),
                                                                  &g_main_loop_unref);
    std::int32_t status = 1;
    // No windows and no documents: the coordinator goes straight to the model
    // services' drain, and its consent ends the run as a quit would.
    AppRelauncher relauncher(main, "", [] {}, [] { return std::vector<RelaunchDocument>{}; });
    TerminationCoordinator coordinator(
        main, relauncher, services, [] { return std::vector<std::shared_ptr<DocumentWindow>>{}; },
        [](bool terminate) {
            if (!terminate) return;
            // The self test is still suspended in its wait for this very end;
            // unwinding its loop and frames under it would be the risk, not the
            // goal. What it wrote is flushed line by line already.
            std::fflush(nullptr);
            std::_Exit(0);
        },
        kSelfTestModelShutdownLimit);
    services.prepareSelfTest(main, [&coordinator] { coordinator.handleTerminationRequest(); });
    concurrency::spawnTask(
        main.executor(), services.runModelRuntimeSelfTest(std::move(arguments)),
        [&status, raw = loop.get()](concurrency::TaskOutcome<std::int32_t> outcome) {
            if (outcome.hasValue()) {
                status = outcome.value();
            } else {
                platform::Logger{platform::appSubsystem(), "selftest"}.error(
                    "Model runtime self test did not finish: {}", outcome.failureMessage());
            }
            g_main_loop_quit(raw);
        });
    g_main_loop_run(loop.get());
    return status;
}

}  // namespace sorvane::app
