/*
 * Prints launch events for tests; the environment variable is read once, at the first call, so
 * setting it later has no effect.
 */
#include "app/ui/LaunchEventReport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sorvane::app {

void reportLaunchEvent(std::string_view line) {
    static const bool enabled = [] {
        const char* value = std::getenv("SORVANE_REPORT_LAUNCH_EVENTS");
        return value && std::strcmp(value, "1") == 0;
    }();
    if (!enabled) return;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace sorvane::app
