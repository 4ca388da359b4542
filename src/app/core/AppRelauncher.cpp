#include "app/core/AppRelauncher.h"

#include "platform/log/Logger.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace sorvane::app {

namespace {

constexpr const char* kShell = "/bin/sh";
constexpr const char* kScript = "cat >/dev/null; exec \"$@\"";

const platform::Logger& relaunchLog() {
    static const platform::Logger logger{platform::appSubsystem(), "relaunch"};
    return logger;
}

// Starts the helper with the read end as its standard input and nothing else
// of ours: every other descriptor is closed in the child, so it can never
// hold the write end (or anything else) open itself.
int spawnHelper(const std::vector<std::string>& arguments, int input, pid_t& pid) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const int result = posix_spawn(&pid, kShell, &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

}  // namespace

AppRelauncher::AppRelauncher(concurrency::MainLoop& main, std::filesystem::path executable,
                             std::function<void()> terminate, DocumentsProvider documents)
    : main_(main),
      executable_(std::move(executable)),
      terminate_(std::move(terminate)),
      documents_(std::move(documents)) {}

AppRelauncher::~AppRelauncher() = default;

void AppRelauncher::requestRelaunch() {
    isRequested_ = true;
    main_.post(concurrency::MainJob([terminate = terminate_] {
        if (terminate) terminate();
    }));
}

void AppRelauncher::armForTermination() {
    relaunchesOnTermination_ = isRequested_;
    isRequested_ = false;
}

std::vector<std::string> AppRelauncher::documentsToReopen() const {
    // Linux desktops do not restore an application's windows on relaunch, so
    // the documents always travel on the command line.
    return app::documentsToReopen(documents_ ? documents_() : std::vector<RelaunchDocument>{});
}

void AppRelauncher::relaunchIfArmed() {
    if (!relaunchesOnTermination_) return;
    relaunchesOnTermination_ = false;

    std::vector<std::string> arguments{kShell, "-c", kScript, "relaunch", executable_.string()};
    for (std::string& document : documentsToReopen()) arguments.push_back(std::move(document));

    // Close-on-exec keeps the write end out of every child started from now
    // on (git, viewers, the helper itself); one would otherwise hold the pipe
    // open and the helper would wait for ever.
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        relaunchLog().error("Relaunch helper failed to start: {}", std::strerror(errno));
        return;
    }
    pid_t pid = 0;
    const int result = spawnHelper(arguments, pipe[0], pid);
    ::close(pipe[0]);
    if (result != 0) {
        ::close(pipe[1]);
        relaunchLog().error("Relaunch helper failed to start: {}", std::strerror(result));
        return;
    }
    relaunchHelper_ = pid;
    relaunchPipe_ = pipe[1];
}

const std::filesystem::path& currentExecutablePath() {
    static const std::filesystem::path path = [] {
        std::error_code error;
        auto resolved = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::filesystem::path() : resolved;
    }();
    return path;
}

}  // namespace sorvane::app
