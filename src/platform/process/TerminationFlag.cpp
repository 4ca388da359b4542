#include "platform/process/TerminationFlag.h"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>

namespace sorvane::platform {

void TerminationFlag::markTerminated(int status) {
    std::lock_guard guard(lock_);
    if (terminated_) return;
    terminated_ = true;
    if (WIFEXITED(status)) {
        exitCode_ = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        exitCode_ = WTERMSIG(status);
    } else {
        exitCode_ = status;
    }
}

bool TerminationFlag::isTerminated() const {
    std::lock_guard guard(lock_);
    return terminated_;
}

int TerminationFlag::exitCode() const {
    std::lock_guard guard(lock_);
    return exitCode_;
}

bool TerminationFlag::signalGroupIfRunning(int signal) {
    std::lock_guard guard(lock_);
    if (terminated_) return false;
    // The child leads its own session, so its process group id is its pid;
    // grandchildren such as git-remote-https or ssh share the group.
    return ::kill(-pid_, signal) == 0;
}

bool TerminationFlag::reapIfExited() {
    std::lock_guard guard(lock_);
    if (terminated_) return true;
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(pid_, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == 0) return false;
    terminated_ = true;
    if (reaped < 0) {
        exitCode_ = -1;  // someone else reaped it; nothing more to learn
    } else if (WIFEXITED(status)) {
        exitCode_ = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        exitCode_ = WTERMSIG(status);
    }
    return true;
}

}  // namespace sorvane::platform
