#include "platform/process/ControlledProcess.h"

#include "platform/files/UniqueFd.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace sorvane::platform {

namespace {

int openPidFd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnActions() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnActions() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

// Children whose runs may never end: a normal exit stops the worker pool
// first, so a run waiting for its child is never resumed and the child, the
// leader of a session of its own, would run on after the program. At exit
// each one still running gets SIGTERM (git then removes its lock files).
// Leaked on purpose, so that they outlive every other static.
std::mutex& liveChildrenLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::vector<std::weak_ptr<TerminationFlag>>& liveChildren() {
    static auto* children = new std::vector<std::weak_ptr<TerminationFlag>>;
    return *children;
}

void stopLiveChildrenAtExit() {
    std::lock_guard guard(liveChildrenLock());
    for (const auto& child : liveChildren()) {
        if (auto flag = child.lock()) flag->signalGroupIfRunning(SIGTERM);
    }
}

void rememberLiveChild(const std::shared_ptr<TerminationFlag>& flag) {
    static std::once_flag registered;
    std::call_once(registered, [] {
        liveChildrenLock();
        liveChildren();
        std::atexit(stopLiveChildrenAtExit);
    });
    std::lock_guard guard(liveChildrenLock());
    auto& children = liveChildren();
    std::erase_if(children, [](const auto& child) { return child.expired(); });
    children.push_back(flag);
}

}  // namespace

std::unique_ptr<ControlledProcess> ControlledProcess::start(const ProcessLaunch& launch, int& error) {
    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        error = errno;
        return nullptr;
    }
    UniqueFd outRead(outPipe[0]), outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        error = errno;
        return nullptr;
    }
    UniqueFd errRead(errPipe[0]), errWrite(errPipe[1]);
    UniqueFd stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stopFd.valid()) {
        error = errno;
        return nullptr;
    }

    SpawnActions spawn;
    posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&spawn.actions, errWrite.get(), 2);
    // Descriptors the parent opened without close-on-exec (by a library, or
    // inherited) must not reach git: a held pipe end would stall our drain.
    posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);
    if (launch.workingDirectory) {
        posix_spawn_file_actions_addchdir_np(&spawn.actions, launch.workingDirectory->c_str());
    }
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGQUIT}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&spawn.attributes, &empty);
    posix_spawnattr_setsigdefault(&spawn.attributes, &defaults);
    // A session of its own: no controlling terminal for ssh to prompt on, and
    // a process group we can stop as a whole.
    posix_spawnattr_setflags(&spawn.attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string program = launch.executable.string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : launch.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    auto entries = environmentEntries(launch.environment);
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    int spawned = ::posix_spawn(&pid, program.c_str(), &spawn.actions, &spawn.attributes, argv.data(), envp.data());
    if (spawned != 0) {
        error = spawned;
        return nullptr;
    }
    outWrite.reset();
    errWrite.reset();

    std::unique_ptr<ControlledProcess> process(new ControlledProcess());
    process->flag_ = std::make_shared<TerminationFlag>(pid);
    rememberLiveChild(process->flag_);
    process->stdout_ = std::make_shared<PipeBuffer>(launch.standardOutputCapacity);
    process->stderr_ = std::make_shared<PipeBuffer>(launch.standardErrorCapacity);
    // Only we wait for this child, so its pid stays ours until we reap it and
    // the pidfd cannot refer to another process.
    int pidFd = openPidFd(pid);
    process->stopFd_ = stopFd.release();
    process->reader_ = std::thread(&ControlledProcess::readLoop, process.get(), outRead.release(),
                                   errRead.release(), pidFd);
    return process;
}

ControlledProcess::~ControlledProcess() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(stopFd_, &one, sizeof one);
    if (reader_.joinable()) reader_.join();
    ::close(stopFd_);
}

void ControlledProcess::readLoop(int stdoutFd, int stderrFd, int pidFd) {
    UniqueFd out(stdoutFd), err(stderrFd), pidHandle(pidFd);
    std::array<char, 65536> chunk;
    bool stopping = false;
    while (true) {
        if (flag_->isTerminated() && !out.valid() && !err.valid()) break;
        if (stopping) break;
        std::array<pollfd, 4> fds{};
        nfds_t count = 0;
        int outIndex = -1, errIndex = -1, pidIndex = -1;
        fds[count] = {stopFd_, POLLIN, 0};
        ++count;
        if (out.valid()) {
            outIndex = static_cast<int>(count);
            fds[count++] = {out.get(), POLLIN, 0};
        }
        if (err.valid()) {
            errIndex = static_cast<int>(count);
            fds[count++] = {err.get(), POLLIN, 0};
        }
        if (!flag_->isTerminated()) {
            if (pidHandle.valid()) {
                pidIndex = static_cast<int>(count);
                fds[count++] = {pidHandle.get(), POLLIN, 0};
            }
        }
        // Without a pidfd (old kernels) the loop checks the child every 20 ms.
        int timeout = (!flag_->isTerminated() && !pidHandle.valid()) ? 20 : -1;
        int ready = ::poll(fds.data(), count, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) {
            stopping = true;
            continue;
        }
        auto drain = [&](UniqueFd& fd, int index, PipeBuffer& buffer) {
            if (index < 0 || fds[index].revents == 0) return;
            auto got = ::read(fd.get(), chunk.data(), chunk.size());
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
            if (got <= 0) {
                fd.reset();
                buffer.markEndOfFile();
            } else {
                buffer.append(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
            }
            notify();
        };
        drain(out, outIndex, *stdout_);
        drain(err, errIndex, *stderr_);
        if ((pidIndex >= 0 && fds[pidIndex].revents) || (!pidHandle.valid() && timeout >= 0)) {
            if (flag_->reapIfExited()) notify();
        }
    }
    if (!flag_->isTerminated()) {
        // The runner has given up on this child: make sure it goes, then reap
        // it so it leaves no zombie.
        flag_->signalGroupIfRunning(SIGKILL);
        int status = 0;
        while (::waitpid(flag_->pid(), &status, 0) < 0 && errno == EINTR) {
        }
        flag_->markTerminated(status);
    }
    if (out.valid()) stdout_->markEndOfFile();
    if (err.valid()) stderr_->markEndOfFile();
}

void ControlledProcess::terminateWithGrace(double graceSeconds, concurrency::Clock& clock) {
    flag_->signalGroupIfRunning(SIGTERM);
    auto grace = std::chrono::duration_cast<concurrency::Clock::Duration>(std::chrono::duration<double>(graceSeconds));
    clock.schedule(clock.now() + grace, [flag = flag_] { flag->signalGroupIfRunning(SIGKILL); });
}

void ControlledProcess::setWakeCallback(std::function<void()> wake) {
    std::lock_guard guard(wakeLock_);
    wake_ = std::move(wake);
}

std::uint64_t ControlledProcess::changeCount() const {
    std::lock_guard guard(wakeLock_);
    return changes_;
}

void ControlledProcess::notify() {
    std::function<void()> wake;
    {
        std::lock_guard guard(wakeLock_);
        ++changes_;
        wake = wake_;
    }
    if (wake) wake();
}

}  // namespace sorvane::platform
