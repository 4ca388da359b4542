#include "app/launch/ModelSelfTestLaunch.h"

#include "platform/concurrency/GLibMainLoop.h"
#include "platform/concurrency/TaskHandle.h"
#include "platform/log/Logger.h"

#include <glib.h>

#include <memory>

namespace sorvane::app {

std::int32_t runModelRuntimeSelfTestMode(ModelRuntimeServices& services, std::vector<std::string> arguments) {
    concurrency::GLibMainLoop main;
    std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop(g_main_loop_new(main.context(), FALSE),
                                                                  &g_main_loop_unref);
    std::int32_t status = 1;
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
