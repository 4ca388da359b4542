/*
 * Neither coroutine awaits anything, and the result line is flushed before the status is given, so
 * buffering cannot delay it.
 */
#include "app/launch/StandInModelRuntimeServices.h"

namespace sorvane::app {

asio::awaitable<std::int32_t> StandInModelRuntimeServices::runModelRuntimeSelfTest(std::vector<std::string>) {
    std::fputs("SELFTEST_RESULT PASS\n", output_);
    std::fflush(output_);
    co_return 0;
}

asio::awaitable<void> StandInModelRuntimeServices::prepareModelRuntimesForTermination() { co_return; }

}  // namespace sorvane::app
