#pragma once

#include "platform/concurrency/Clock.h"
#include "platform/process/ChildEnvironment.h"
#include "platform/process/PipeBuffer.h"
#include "platform/process/TerminationFlag.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sorvane::platform {

/// What to start: the program (no PATH search), its arguments after the
/// program name (no shell), an optional working folder and the full
/// environment.
struct ProcessLaunch {
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    std::optional<std::filesystem::path> workingDirectory;
    EnvironmentMap environment;
    /// Bytes kept of each output stream (PipeBuffer capacities).
    std::size_t standardOutputCapacity = static_cast<std::size_t>(-1);
    std::size_t standardErrorCapacity = static_cast<std::size_t>(-1);
};

/// One running child: standard input from /dev/null, standard output and
/// error on close-on-exec pipes read by a thread of its own into two
/// PipeBuffers, its own session and process group, no descriptor past 2, and
/// reaping through a pidfd by the same thread. The destructor stops reading,
/// kills the group if the child still runs and joins the thread.
class ControlledProcess {
public:
    /// Starts the child; on failure, the errno of the failing step.
    static std::unique_ptr<ControlledProcess> start(const ProcessLaunch& launch, int& error);

    ~ControlledProcess();
    ControlledProcess(const ControlledProcess&) = delete;
    ControlledProcess& operator=(const ControlledProcess&) = delete;

    const std::shared_ptr<TerminationFlag>& flag() const { return flag_; }
    const PipeBuffer& standardOutput() const { return *stdout_; }
    const PipeBuffer& standardError() const { return *stderr_; }
    pid_t pid() const { return flag_->pid(); }

    /// Any thread. Sends SIGTERM to the group now and, unless the child has
    /// exited by then, SIGKILL when `graceSeconds` have passed on `clock`. The
    /// kill timer holds only the flag. Returns at once.
    void terminateWithGrace(double graceSeconds, concurrency::Clock& clock);

    /// Any thread. `wake` is called (on the reader thread) after every change:
    /// bytes read, end of file, exit. It must be quick.
    void setWakeCallback(std::function<void()> wake);
    /// A counter that moves with every such change.
    std::uint64_t changeCount() const;

private:
    ControlledProcess() = default;
    void readLoop(int stdoutFd, int stderrFd, int pidFd);
    void notify();

    std::shared_ptr<TerminationFlag> flag_;
    std::shared_ptr<PipeBuffer> stdout_ = std::make_shared<PipeBuffer>();
    std::shared_ptr<PipeBuffer> stderr_ = std::make_shared<PipeBuffer>();
    int stopFd_ = -1;
    std::thread reader_;
    mutable std::mutex wakeLock_;
    std::function<void()> wake_;
    std::uint64_t changes_ = 0;
};

}  // namespace sorvane::platform
