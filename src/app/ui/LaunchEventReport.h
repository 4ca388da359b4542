#pragma once

#include <string_view>

namespace sorvane::app {

/// Test hook: with SORVANE_REPORT_LAUNCH_EVENTS=1 in the environment, the
/// application writes one line per shell event ("launched", "opened <path>",
/// "terminating") to standard output, flushed, so that a test driving the
/// real program can follow it. Otherwise nothing.
void reportLaunchEvent(std::string_view line);

}  // namespace sorvane::app
