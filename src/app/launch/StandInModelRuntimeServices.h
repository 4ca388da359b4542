#pragma once

#include "app/launch/ModelRuntimeServices.h"

#include <cstdio>

namespace sorvane::app {

/// Takes the model runtime's place until it exists: there are no models to
/// test or unload. The self test writes only its result line
/// ("SELFTEST_RESULT PASS") to `output` and gives status 0; the termination
/// wait returns at once.
class StandInModelRuntimeServices final : public ModelRuntimeServices {
public:
    explicit StandInModelRuntimeServices(std::FILE* output = stdout) : output_(output) {}

    asio::awaitable<std::int32_t> runModelRuntimeSelfTest(std::vector<std::string> arguments) override;
    asio::awaitable<void> prepareModelRuntimesForTermination() override;

private:
    std::FILE* output_;
};

}  // namespace sorvane::app
