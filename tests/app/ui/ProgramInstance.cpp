/*
 * Starts the built program as a child process, gathers its standard output through a pipe and
 * waits, within time limits, for lines or for its exit. The pipe is read only while waitForLine
 * runs, and what it reads stays in output_, so later searches also see earlier lines. waitForExit
 * reaps the child and records status_, which tells the destructor whether a process is left to
 * kill. Signals therefore belong before a successful waitForExit, after which the process number
 * may be reused.
 */
#include "ProgramInstance.h"

#include "support/TestEnvironment.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sorvane::app::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path programPath() { return sorvane::test::binaryDirectory() / "src/app/program/sorvane"; }

std::vector<std::string> programEnvironment(const fs::path& home) {
    // Inherited values are removed first, so HOME and ASAN_OPTIONS appear once, with the values
    // added below.
    auto environment = sorvane::test::environmentWithout({"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "ASAN_OPTIONS"});
    environment.push_back("HOME=" + home.string());
    environment.push_back("SORVANE_REPORT_LAUNCH_EVENTS=1");
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    environment.push_back("GTK_A11Y=none");
    return environment;
}

ProgramInstance::ProgramInstance(const std::vector<std::string>& arguments, const fs::path& cwd,
                                 const std::vector<std::string>& environment, const fs::path& errorLog) {
    // The pointer arrays refer into argv and env, so neither vector may change once the pointers
    // are taken. Both arrays end with the null pointer that marks their end.
    std::vector<std::string> argv{programPath().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> env = environment;
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int errorFd =
        errorLog.empty() ? -1 : ::open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    GError* error = nullptr;
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the exit status for waitpid. An errorFd of -1 lets the
    // child inherit standard error.
    if (!g_spawn_async_with_pipes_and_fds(cwd.c_str(), args.data(), envp.data(), G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                          nullptr, -1, -1, errorFd, nullptr, nullptr, 0, &pid_, nullptr, &out_,
                                          nullptr, &error)) {
        ADD_FAILURE() << error->message;
        g_clear_error(&error);
    }
    if (errorFd >= 0) ::close(errorFd);
}

ProgramInstance::~ProgramInstance() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
}

bool ProgramInstance::waitForLine(const std::string& line, std::chrono::milliseconds limit) {
    // One deadline covers all reads, so steady output without the wanted line cannot extend the
    // limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!hasLine(line)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) return false;
        pollfd fd{out_, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[512];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0) return hasLine(line);
        output_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<int> ProgramInstance::waitForExit(std::chrono::milliseconds limit) {
    // A process descriptor becomes readable when the process exits.
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    // Polling the descriptor does not reap the child, so after a timeout the destructor can still
    // kill and collect it.
    if (handle < 0) return std::nullopt;
    pollfd exited{handle, POLLIN, 0};
    const int ready = ::poll(&exited, 1, static_cast<int>(limit.count()));
    ::close(handle);
    int status = 0;
    if (ready != 1 || ::waitpid(pid_, &status, 0) != pid_) return std::nullopt;
    // Death by a signal is reported as 128 plus its number, as shells do: SIGKILL, 9, gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

void ProgramInstance::signal(int number) { ::kill(pid_, number); }

bool ProgramInstance::hasLine(const std::string& line) const {
    // The newline put in front lets the very first line match. A line counts only once its own
    // newline has arrived, so "launched" matches neither "relaunched" nor a half-read line.
    return ("\n" + output_).find("\n" + line + "\n") != std::string::npos;
}

}  // namespace sorvane::app::test
