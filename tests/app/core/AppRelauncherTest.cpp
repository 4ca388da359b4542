/*
 * Tests the relauncher at three levels: how open documents become arguments, how a request is
 * armed and dropped, and how a real helper process waits for the application to exit. The first
 * two run in this process with a manual main loop. The last forks a child to act as the
 * application and talks to it over two pipes: one reports process ids, the other tells it to quit.
 * A recorder script takes the place of the relaunched program, and `/proc` shows what the helper
 * is doing.
 */
#include "app/core/AppRelauncher.h"

#include "platform/concurrency/ManualMainLoop.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace sorvane::app {
namespace {

using namespace std::chrono_literals;

TEST(RelaunchDocumentsTest, filesThenFolderUrlsInDocumentOrder) {
    const std::vector<RelaunchDocument> documents{
        {.fileURL = "/home/a/one.md", .projectFolder = std::nullopt},
        {.fileURL = std::nullopt, .projectFolder = std::nullopt},  // untitled, no folder
        {.fileURL = std::nullopt, .projectFolder = "/home/a/my notes"},
        {.fileURL = "/home/a/two.md", .projectFolder = "/ignored"},
        {.fileURL = std::nullopt, .projectFolder = "relative/folder"},
        {.fileURL = "-rf.md", .projectFolder = std::nullopt},
    };
    // Four of the six entries survive. The untitled one without a folder and the one with a
    // relative folder are dropped, and a file wins over its folder. The relative `-rf.md` becomes
    // absolute, so it cannot be read as an option.
    EXPECT_EQ(documentsToReopen(documents),
              (std::vector<std::string>{"/home/a/one.md", "velmora://file/home/a/my%20notes", "/home/a/two.md",
                                        (std::filesystem::current_path() / "-rf.md").string()}));
}

TEST(RelaunchDocumentsTest, folderUrlKeepsThePathReadable) {
    EXPECT_EQ(projectFolderURLString("/Users/a/notes"), "velmora://file/Users/a/notes");
    // Slashes stay as they are, while each UTF-8 byte of the Chinese characters is escaped, three
    // per character. `#` and `?` must be escaped too, or they would start a fragment or a query.
    EXPECT_EQ(projectFolderURLString("/a/中文/#1?"), "velmora://file/a/%E4%B8%AD%E6%96%87/%231%3F");
}

class AppRelauncherStateTest : public ::testing::Test {
protected:
    concurrency::ManualMainLoop main_;
    int terminations_ = 0;
    // Declared last because its initialiser uses the loop and the counter. The program path does
    // not exist, and termination only adds to the counter.
    AppRelauncher relauncher_{main_, "/nonexistent/sorvane", [this] { ++terminations_; }, nullptr};
};

TEST_F(AppRelauncherStateTest, requestAsksForTerminationOnTheNextTurn) {
    relauncher_.requestRelaunch();
    EXPECT_TRUE(relauncher_.isRequested());
    EXPECT_EQ(terminations_, 0);
    // The request has only queued the call so far; running the loop delivers it.
    main_.runUntilIdle();
    EXPECT_EQ(terminations_, 1);
}

TEST_F(AppRelauncherStateTest, cancelledTerminationThenPlainQuitDoesNotRelaunch) {
    relauncher_.requestRelaunch();
    // Arming uses up the request, so the next arming finds none and disarms. That is what keeps an
    // earlier, cancelled relaunch from happening on a later ordinary quit.
    relauncher_.armForTermination();
    EXPECT_TRUE(relauncher_.relaunchesOnTermination());
    EXPECT_FALSE(relauncher_.isRequested());
    // The user cancelled the save; later they quit normally.
    relauncher_.armForTermination();
    EXPECT_FALSE(relauncher_.relaunchesOnTermination());
    relauncher_.relaunchIfArmed();
    EXPECT_EQ(relauncher_.relaunchHelper(), std::nullopt);
}

// The application is played by a forked child, so that "the application
// exits" is a real process exit closing the real pipe end.
class AppRelauncherHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Writes one argument per line to a temporary file and renames it, so `arguments` is
        // complete as soon as it exists.
        recorder_ = dir_.write("recorder", R"(#!/bin/sh
dir=$(dirname "$0")
for argument in "$@"; do printf '%s\n' "$argument"; done > "$dir/arguments.tmp"
mv "$dir/arguments.tmp" "$dir/arguments"
)");
        ::chmod(recorder_.c_str(), 0755);
    }

    // Forks the application: it arms and starts the helper, starts an
    // unrelated long-running child the ordinary way, reports both process ids
    // and exits when told to.
    void startApplication(const std::vector<RelaunchDocument>& documents) {
        // Close-on-exec keeps the helper and the sleeping child from inheriting these pipes, which
        // belong to the test alone.
        int report[2], quit[2];
        ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(quit, O_CLOEXEC), 0);
        application_ = ::fork();
        ASSERT_GE(application_, 0);
        // The child must not return into the test framework, so it leaves through `_exit`. That
        // also skips destructors, so the relauncher's pipe end is closed by the exit of the
        // process itself.
        if (application_ == 0) {
            ::close(report[0]);
            ::close(quit[1]);
            concurrency::ManualMainLoop main;
            AppRelauncher relauncher(main, recorder_, [] {}, [documents] { return documents; });
            relauncher.requestRelaunch();
            relauncher.armForTermination();
            relauncher.relaunchIfArmed();
            // -1 reports that no helper was started; the parent's assertion on `helper_` then
            // fails.
            pid_t pids[2] = {relauncher.relaunchHelper().value_or(-1), -1};
            char sleepProgram[] = "/bin/sleep", duration[] = "30";
            char* argv[] = {sleepProgram, duration, nullptr};
            ::posix_spawn(&pids[1], "/bin/sleep", nullptr, nullptr, argv, environ);
            (void)!::write(report[1], pids, sizeof pids);
            // Blocks until the test closes its end of `quit`; no byte is ever sent, the end of
            // file is the signal.
            char byte;
            (void)!::read(quit[0], &byte, 1);
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(quit[0]);
        quit_ = quit[1];
        pid_t pids[2] = {-1, -1};
        // Two process ids are far below the size a pipe writes atomically, so one read gets both.
        ASSERT_EQ(::read(report[0], pids, sizeof pids), static_cast<ssize_t>(sizeof pids));
        ::close(report[0]);
        helper_ = pids[0];
        bystander_ = pids[1];
        ASSERT_GT(helper_, 0);
    }

    // Closing the pipe lets the child's read return. `waitpid` then makes sure the application is
    // really gone before the test goes on.
    void quitApplication() {
        ::close(quit_);
        quit_ = -1;
        int status = 0;
        ::waitpid(application_, &status, 0);
        application_ = -1;
    }

    void TearDown() override {
        // `quit_` is still open only when the test stopped early, for example on a failed
        // assertion; the application is then ended here.
        if (quit_ >= 0) quitApplication();
        // The sleeping child outlives the application and would otherwise run on for the rest of
        // its 30 seconds.
        if (bystander_ > 0) ::kill(bystander_, SIGKILL);
    }

    // The helper is waiting for the application to exit: its shell runs
    // `cat` on the pipe, and only after that ends does it start anything.
    bool waitForHelperToWait() {
        const auto end = std::chrono::steady_clock::now() + kLimit;
        while (std::chrono::steady_clock::now() < end) {
            if (helperChildReadingThePipe()) return true;
            std::this_thread::yield();
        }
        return false;
    }

    // The helper becomes the recorder, which writes the arguments and exits.
    bool waitForHelperToExit() {
        // The helper is a child of the application, not of this process, so `waitpid` cannot wait
        // for it. A pidfd can be polled instead and becomes readable when the process ends.
        const int handle = static_cast<int>(::syscall(SYS_pidfd_open, helper_, 0));
        if (handle < 0) return false;
        pollfd exited{handle, POLLIN, 0};
        const int ready = ::poll(&exited, 1, static_cast<int>(std::chrono::milliseconds(kLimit).count()));
        ::close(handle);
        // A timeout gives 0 and an error -1; both count as not exited.
        return ready == 1;
    }

    // Searches the process table for a `cat` whose parent is the helper and whose standard input
    // is a pipe.
    bool helperChildReadingThePipe() const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            const std::string name = entry.path().filename().string();
            // Only directories with all-digit names are processes.
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            // A process may end between the listing and this read, so a missing line is skipped.
            if (!std::getline(stat, line)) continue;
            // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
            const auto open = line.find('(');
            // Taking the first `(` and the last `)` copes with such names: `12 (a) b) S 7` gives
            // the name `a) b`, state `S` and parent 7.
            const auto close = line.rfind(')');
            if (open == std::string::npos || close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 1));
            char state = 0;
            pid_t parent = 0;
            rest >> state >> parent;
            if (parent != helper_ || line.substr(open + 1, close - open - 1) != "cat") continue;
            std::error_code ignored;
            // The link of a pipe descriptor reads `pipe:[inode]`. An unreadable link gives an
            // empty path and does not match.
            if (std::filesystem::read_symlink(entry.path() / "fd/0", ignored).string().starts_with("pipe:")) return true;
        }
        return false;
    }

    // An upper bound for a slow machine; the waits return as soon as their condition holds.
    static constexpr auto kLimit = 20s;

    std::vector<std::string> recordedArguments() {
        std::vector<std::string> lines;
        std::istringstream text(test::readFile(dir_ / "arguments"));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }

    test::TempDir dir_;
    std::filesystem::path recorder_;
    pid_t application_ = -1;
    pid_t helper_ = -1;
    pid_t bystander_ = -1;
    int quit_ = -1;
};

// Checks the order of events as well as the arguments: nothing is recorded while the application
// lives, and the recorder runs once it has exited.
TEST_F(AppRelauncherHelperTest, startsTheApplicationOnlyAfterItHasExitedWithTheDocumentsInOrder) {
    startApplication({
        {.fileURL = "/home/a/first.md", .projectFolder = std::nullopt},
        {.fileURL = std::nullopt, .projectFolder = "/home/a/notes"},
        // Shell syntax must arrive as a plain argument.
        {.fileURL = "/home/a/$(touch pwned) \"x\".md", .projectFolder = std::nullopt},
    });
    ASSERT_TRUE(waitForHelperToWait()) << "the helper does not wait for the application";
    // Means something only because the helper is known to be waiting by now.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "arguments")) << "relaunched while the application was still running";

    quitApplication();
    // The unrelated child still runs: it must not hold the pipe open.
    ASSERT_TRUE(waitForHelperToExit());
    // The recorder renames its file before it exits, so after the helper's end the file must be
    // there.
    ASSERT_TRUE(std::filesystem::exists(dir_ / "arguments"));
    EXPECT_EQ(recordedArguments(), (std::vector<std::string>{"/home/a/first.md", "velmora://file/home/a/notes",
                                                             "/home/a/$(touch pwned) \"x\".md"}));
    // Had a shell run the embedded command, the file would appear in its working directory, so
    // both likely places are checked.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

// Inspects the descriptors while the helper is blocked. An inherited write end of the pipe, for
// instance, would keep the end of file from ever arriving.
TEST_F(AppRelauncherHelperTest, helperHoldsNothingOfOursButTheReadEnd) {
    startApplication({});
    ASSERT_TRUE(waitForHelperToWait());
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(helper_) + "/fd", error)) {
        std::error_code ignored;
        const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
        if (entry.path().filename() == "0") {
            EXPECT_TRUE(target.starts_with("pipe:")) << target;
        } else {
            EXPECT_EQ(target, "/dev/null") << "descriptor " << entry.path().filename();
        }
    }
    // A directory that could not be opened gives an empty loop, which would otherwise pass without
    // checking anything.
    ASSERT_FALSE(error) << error.message();
    quitApplication();
    ASSERT_TRUE(waitForHelperToExit());
    ASSERT_TRUE(std::filesystem::exists(dir_ / "arguments"));
    // With no documents the program is still started, just without arguments.
    EXPECT_EQ(recordedArguments(), std::vector<std::string>{});
}

}  // namespace
}  // namespace sorvane::app
