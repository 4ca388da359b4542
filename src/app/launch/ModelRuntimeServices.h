#pragma once

#include <asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace sorvane::app {

/// What the application shell needs from the local model runtime. Both
/// operations are awaited from the main thread; where their work runs is the
/// runtime's business.
class ModelRuntimeServices {
public:
    virtual ~ModelRuntimeServices() = default;

    /// Runs the model self test with the process arguments (program path
    /// included) and gives the process exit status it ends with.
    virtual asio::awaitable<std::int32_t> runModelRuntimeSelfTest(std::vector<std::string> arguments) = 0;

    /// Stops admitting model jobs and waits for the running one to end.
    /// Never fails.
    virtual asio::awaitable<void> prepareModelRuntimesForTermination() = 0;
};

}  // namespace sorvane::app
