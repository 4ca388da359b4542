#pragma once

#include "platform/concurrency/Clock.h"
#include "platform/process/ChildEnvironment.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace sorvane::platform {

/// Exit status and the complete, uncapped output of one child.
struct ProcessOutput {
    int exitCode = 0;
    std::string standardOutput;
    std::string standardError;
    /// Output past the request's standardOutputCapacity was dropped.
    bool standardOutputOverflowed = false;

    /// standardOutput as UTF-8, invalid sequences replaced by U+FFFD.
    std::string stdoutText() const;
    bool operator==(const ProcessOutput&) const = default;
};

struct ProcessResult {
    ProcessOutput output;
    std::string redactedCommand;
};

/// Why a run ended without a result. A non-zero exit is not one of these.
class ProcessRunError : public std::runtime_error {
public:
    enum class Kind { launchFailed, timedOut, cancelled };

    static ProcessRunError launchFailed(std::string message);
    static ProcessRunError timedOut(std::string command);
    static ProcessRunError cancelled();

    Kind kind() const { return kind_; }
    /// The launch message (launchFailed) or the redacted command (timedOut).
    const std::string& detail() const { return detail_; }

private:
    ProcessRunError(Kind kind, std::string detail, const std::string& what);
    Kind kind_;
    std::string detail_;
};

/// The cadence and stop times of a run.
struct ProcessTiming {
    std::chrono::nanoseconds pollInterval = std::chrono::milliseconds(20);
    double graceSeconds = 2.0;
    double stopWaitSeconds = 5.0;
    double drainSeconds = 5.0;
};

struct ProcessRequest {
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    std::optional<std::filesystem::path> workingDirectory;
    /// Start from the inherited (scrubbed) environment; off: from nothing.
    bool inheritEnvironment = true;
    /// Set over the inherited (scrubbed) environment.
    EnvironmentMap baseEnvironment;
    /// Set over the base variables; the caller's values win.
    EnvironmentMap extraEnvironment;
    /// Removed after the base and extra variables are applied.
    std::vector<std::string> removedEnvironment;
    /// Bytes kept of each output stream; the rest is dropped.
    std::size_t standardOutputCapacity = static_cast<std::size_t>(-1);
    std::size_t standardErrorCapacity = static_cast<std::size_t>(-1);
    /// The command line as it may be shown (already redacted).
    std::string redactedCommand;
    /// Applied to the launch failure message; identity when empty.
    std::function<std::string(const std::string&)> redact;
    /// Measured on the clock from the start of the child.
    double timeLimitSeconds = 0;
    ProcessTiming timing;
};

/// Runs one child to its end on the caller's executor, suspending between
/// checks (every pollInterval on `clock`, and at once when the child exits or
/// writes). Throws the platform's cancellation error (std::system_error
/// operation_aborted) when the caller is already cancelled on entry, and
/// ProcessRunError for a limit that is not positive (no child), a failed
/// launch, the limit passing or the caller's cancellation while the child
/// runs (terminate, kill after the grace, wait at most stopWaitSeconds). A
/// cancellation after the exit only shortens the drain. `clock` must outlive
/// the kill timer, which may fire after the call has returned.
asio::awaitable<ProcessResult> runProcess(ProcessRequest request, concurrency::Clock& clock,
                                          std::stop_token stop = {});

}  // namespace sorvane::platform
