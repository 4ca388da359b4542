#pragma once

#include <sys/types.h>

#include <mutex>

namespace sorvane::platform {

/// The exit record of one child, shared by the thread that reaps it and the
/// timers that may still signal it. Reaping and signalling take the same lock,
/// so a signal never reaches a process id the kernel has handed out again.
class TerminationFlag {
public:
    explicit TerminationFlag(pid_t pid) : pid_(pid) {}

    /// Any thread. Records the exit; nothing ever resets it.
    void markTerminated(int status);
    bool isTerminated() const;
    /// The exit code, or the signal number for a child killed by a signal
    /// (what the process object of other platforms reports); 0 before the exit.
    int exitCode() const;

    /// Any thread. Sends `signal` to the child's process group while the child
    /// is not yet reaped; false when it had already exited.
    bool signalGroupIfRunning(int signal);
    /// Any thread. Reaps the child without waiting (waitpid WNOHANG) and marks
    /// the flag when it has exited; true once it is terminated.
    bool reapIfExited();

    pid_t pid() const { return pid_; }

private:
    const pid_t pid_;
    mutable std::mutex lock_;
    bool terminated_ = false;
    int exitCode_ = 0;
};

}  // namespace sorvane::platform
