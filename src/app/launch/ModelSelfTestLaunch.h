#pragma once

#include "app/launch/ModelRuntimeServices.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sorvane::app {

/// Self-test mode: runs `services.runModelRuntimeSelfTest(arguments)` on a
/// GLib main loop of the default main context (no display, no session bus)
/// and returns its status unchanged once it has finished. A self test that
/// fails by throwing gives status 1. A termination the self test requests goes
/// through a TerminationCoordinator with no windows; its consent ends the run
/// with status 0. Call on the main thread, before any toolkit starts.
std::int32_t runModelRuntimeSelfTestMode(ModelRuntimeServices& services, std::vector<std::string> arguments);

}  // namespace sorvane::app
