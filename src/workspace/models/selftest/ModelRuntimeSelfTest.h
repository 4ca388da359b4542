#pragma once

#include "platform/concurrency/MainLoop.h"
#include "workspace/models/LocalModelDescriptor.h"
#include "workspace/models/SerialGate.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// How far the quit check has come; the termination drain waits for the
/// check's last line before the process may end.
struct SelfTestQuitProgress {
    bool running = false;  // termination was requested during a generation
    bool joined = false;   // that generation ended and its line is written
};

/// What a self-test run uses of the process around it.
struct ModelRuntimeSelfTestContext {
    /// The run's home; every step and its lines happen here.
    concurrency::MainLoop* main = nullptr;
    /// The gate all of the process's model jobs share.
    SerialGate* gate = nullptr;
    /// Asks the application to terminate, as its Quit command does; called on
    /// the main loop.
    std::function<void()> requestTermination;
    std::shared_ptr<SelfTestQuitProgress> quitProgress = std::make_shared<SelfTestQuitProgress>();
    std::FILE* output = stdout;
    /// The models to install; nothing: the catalog in effect
    /// ($SORVANE_MODEL_CATALOG or the built-in one).
    std::optional<std::vector<LocalModelDescriptor>> catalog;
    /// The model folder without "--model-dir"; nothing: the workspace's own.
    std::optional<std::filesystem::path> defaultModelDir;
    std::size_t threads = 0;  // engine threads; 0: one per processor
    /// Added after every generated token of a summary (a test seam that keeps a
    /// generation running long enough to quit during it).
    std::chrono::milliseconds decodeStepDelay{0};
};

/// Runs the model self test with the process arguments: installs the selected
/// models, runs each selected role once on fixed inputs through the
/// workspace's runtimes and writes one line a step to `context.output`
/// (flushed per line, numbers as the C locale writes them). Gives 0 when
/// nothing failed, else 1; never throws. With "--quit-during-generation" the
/// process is expected to end through the application's termination while
/// the run waits.
asio::awaitable<std::int32_t> runModelRuntimeSelfTest(std::vector<std::string> arguments,
                                                      ModelRuntimeSelfTestContext context);

/// The default decimal rendering of a double: the shortest text that reads
/// back as the same value, with ".0" on whole numbers ("2.0", "0.125", "1e-07").
std::string shortestDecimal(double value);

}  // namespace sorvane::workspace
