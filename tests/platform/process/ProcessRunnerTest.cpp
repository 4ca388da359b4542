#include "platform/process/ProcessRunner.h"

#include "platform/concurrency/ManualMainLoop.h"
#include "support/TempDir.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <thread>

namespace sorvane::platform {
namespace {

using namespace std::chrono_literals;

/// Waits for something another process does (a pid file written, a process
/// gone), with a generous limit; the wait ends as soon as it holds.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

/// Gone, or a zombie waiting for its new parent to reap it.
bool processIsDead(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    return close == std::string::npos || text.substr(close + 2, 1) == "Z" || text.substr(close + 2, 1) == "X";
}

pid_t readPid(const std::filesystem::path& file) {
    std::ifstream in(file);
    long pid = 0;
    in >> pid;
    return static_cast<pid_t>(pid);
}

ProcessRequest shell(std::string script, double limit = 60) {
    ProcessRequest request;
    request.executable = "/bin/sh";
    request.arguments = {"-c", std::move(script)};
    request.redactedCommand = "-c <script>";
    request.timeLimitSeconds = limit;
    return request;
}

class ProcessRunnerTest : public testing::Test {
protected:
    void start(ProcessRequest request) {
        asio::co_spawn(main_.executor(), runProcess(std::move(request), main_.clock()),
                       asio::bind_cancellation_slot(signal_.slot(), [this](std::exception_ptr error, ProcessResult result) {
                           done_ = true;
                           error_ = error;
                           if (!error) result_ = std::move(result);
                       }));
        main_.runUntilIdle();  // up to the child's start
    }
    bool finish() { return main_.runUntil([this] { return done_; }); }

    /// Starts a shell that exits at once, leaving a grandchild that holds
    /// standard output, and returns when the runner waits out the drain: its
    /// only wait is then the five-second drain deadline (the poll interval is
    /// longer, so before the exit is seen the pending wait is a minute away).
    void startDraining() {
        auto pid = dir_ / "pid";
        auto request = shell("echo $$ > '" + pid.string() + "'; echo x; sleep 300 &");
        request.timing.pollInterval = std::chrono::seconds(60);
        start(request);
        ASSERT_TRUE(eventually([&] {
            main_.runUntilIdle();
            auto next = main_.clock().nextDeadline();
            return next && *next - main_.clock().now() == std::chrono::seconds(5);
        }));
    }
    std::optional<ProcessRunError> runError() const {
        if (!error_) return std::nullopt;
        try {
            std::rethrow_exception(error_);
        } catch (const ProcessRunError& error) {
            return error;
        } catch (...) {
        }
        return std::nullopt;
    }

    concurrency::ManualMainLoop main_;
    asio::cancellation_signal signal_;
    test::TempDir dir_{"process-runner"};
    bool done_ = false;
    std::exception_ptr error_;
    ProcessResult result_;
};

struct OutputCase {
    const char* name;
    const char* script;
    int exitCode;
    std::string standardOutput;
    std::string standardError;
};

class ProcessOutputTest : public ProcessRunnerTest, public testing::WithParamInterface<OutputCase> {};

// The manual clock never moves here: the exit and the pipes' end are seen
// as they happen, with no poll interval in between.
TEST_P(ProcessOutputTest, ReturnsStatusAndBothOutputsWithoutTheClockMoving) {
    const auto& row = GetParam();
    start(shell(row.script));
    ASSERT_TRUE(finish());
    ASSERT_FALSE(error_);
    EXPECT_EQ(result_.output.exitCode, row.exitCode);
    EXPECT_EQ(result_.output.standardOutput, row.standardOutput);
    EXPECT_EQ(result_.output.standardError, row.standardError);
    EXPECT_EQ(result_.redactedCommand, "-c <script>");
}

INSTANTIATE_TEST_SUITE_P(
    Children, ProcessOutputTest,
    testing::Values(OutputCase{"success", "echo hi; exit 0", 0, "hi\n", ""},
                    OutputCase{"failureIsData", "echo hi; echo 'fatal: no' >&2; exit 3", 3, "hi\n", "fatal: no\n"},
                    OutputCase{"silent", "exit 1", 1, "", ""},
                    OutputCase{"killedBySignal", "kill -KILL $$", 9, "", ""},
                    OutputCase{"largeOutputUncapped", "head -c 300000 /dev/zero | tr '\\0' a", 0,
                               std::string(300000, 'a'), ""},
                    OutputCase{"binaryBytesKept", "printf 'a\\000\\377b'", 0, std::string("a\0\xff" "b", 4), ""}),
    [](const auto& info) { return std::string(info.param.name); });

class NonPositiveLimitTest : public ProcessRunnerTest, public testing::WithParamInterface<double> {};

TEST_P(NonPositiveLimitTest, ThrowsTimedOutWithoutStartingAChild) {
    auto marker = dir_ / "started";
    start(shell("touch '" + marker.string() + "'", GetParam()));
    ASSERT_TRUE(finish());
    auto error = runError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ProcessRunError::Kind::timedOut);
    EXPECT_EQ(error->detail(), "-c <script>");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

INSTANTIATE_TEST_SUITE_P(Limits, NonPositiveLimitTest, testing::Values(0.0, -1.0, std::nan("")));

TEST_F(ProcessRunnerTest, CallerAlreadyCancelledGetsThePlatformCancellationAndNoChild) {
    auto marker = dir_ / "started";
    signal_.emit(asio::cancellation_type::terminal);  // nothing attached yet: no effect
    std::stop_source stop;
    stop.request_stop();
    asio::co_spawn(main_.executor(), runProcess(shell("touch '" + marker.string() + "'"), main_.clock(), stop.get_token()),
                   [this](std::exception_ptr error, ProcessResult) {
                       done_ = true;
                       error_ = error;
                   });
    ASSERT_TRUE(finish());
    ASSERT_TRUE(error_);
    EXPECT_FALSE(runError());
    try {
        std::rethrow_exception(error_);
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), asio::error::operation_aborted);
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(ProcessRunnerTest, LaunchFailureCarriesTheRedactedCommandAndReason) {
    auto request = shell("true");
    request.executable = dir_ / "no-such-git";
    request.redactedCommand = "fetch https://user:hunter2@example.org/x";
    request.redact = [](const std::string& text) {
        auto out = text;
        for (auto at = out.find("hunter2"); at != std::string::npos; at = out.find("hunter2")) out.replace(at, 7, "«redacted»");
        return out;
    };
    start(request);
    ASSERT_TRUE(finish());
    auto error = runError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ProcessRunError::Kind::launchFailed);
    EXPECT_EQ(error->detail(), "fetch https://user:«redacted»@example.org/x: No such file or directory");
}

TEST_F(ProcessRunnerTest, ChildIgnoringTerminateDiesWithItsGrandchildAfterTheGrace) {
    auto pids = dir_ / "pids";
    auto ready = dir_ / "ready";
    start(shell("trap '' TERM; echo $$ > '" + pids.string() + "'; sleep 300 & echo $! >> '" + pids.string() +
                    "'; touch '" + ready.string() + "'; wait",
                1.0));
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(ready); }));
    std::ifstream in(pids);
    pid_t child = 0, grandchild = 0;
    in >> child >> grandchild;
    ASSERT_GT(grandchild, 0);

    main_.advance(1s);  // the limit: terminate request, ignored
    main_.advance(1900ms);
    main_.runUntilIdle();
    EXPECT_FALSE(done_);
    EXPECT_FALSE(processIsDead(child));
    main_.advance(200ms);  // past the 2 s grace: the group is killed
    ASSERT_TRUE(finish());
    auto error = runError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ProcessRunError::Kind::timedOut);
    EXPECT_TRUE(eventually([&] { return processIsDead(grandchild); }));
}

TEST_F(ProcessRunnerTest, RunnerGivesUpFiveSecondsAfterTheStopRequestAtTheLatest) {
    auto request = shell("trap '' TERM; echo $$ > '" + (dir_ / "pid").string() + "'; while :; do sleep 1; done", 1.0);
    request.timing.graceSeconds = 60;  // no kill inside the wait
    start(request);
    ASSERT_TRUE(eventually([&] { return readPid(dir_ / "pid") > 0; }));
    main_.advance(1s);
    main_.advance(4900ms);
    main_.runUntilIdle();
    EXPECT_FALSE(done_);
    main_.advance(200ms);
    ASSERT_TRUE(finish());
    auto error = runError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ProcessRunError::Kind::timedOut);
    // Letting go of a child that outlived the wait still ends it.
    EXPECT_TRUE(processIsDead(readPid(dir_ / "pid")));
}

TEST_F(ProcessRunnerTest, CancellingWhileTheChildRunsThrowsCancelled) {
    auto ready = dir_ / "ready";
    start(shell("echo $$ > '" + ready.string() + "'; exec sleep 300"));
    ASSERT_TRUE(eventually([&] { return readPid(ready) > 0; }));
    main_.runUntilIdle();
    signal_.emit(asio::cancellation_type::terminal);
    ASSERT_TRUE(finish());
    auto error = runError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ProcessRunError::Kind::cancelled);
    EXPECT_TRUE(processIsDead(readPid(ready)));
}

TEST_F(ProcessRunnerTest, GrandchildHoldingStandardOutputEndsTheDrainAfterFiveSeconds) {
    startDraining();
    main_.advance(4900ms);
    EXPECT_FALSE(done_);
    main_.advance(200ms);
    ASSERT_TRUE(finish());
    ASSERT_FALSE(error_);
    EXPECT_EQ(result_.output.standardOutput, "x\n");
    EXPECT_EQ(result_.output.exitCode, 0);
}

TEST_F(ProcessRunnerTest, CancellingDuringTheDrainStillReturnsTheResult) {
    startDraining();
    signal_.emit(asio::cancellation_type::terminal);
    ASSERT_TRUE(finish());
    ASSERT_FALSE(error_);
    EXPECT_EQ(result_.output.standardOutput, "x\n");
}

TEST_F(ProcessRunnerTest, CallerVariablesWinOverBaseOverInheritedAndGitVariablesAreScrubbed) {
    ::setenv("SORVANE_T_INHERITED", "inherited", 1);
    ::setenv("SORVANE_T_BASE", "inherited", 1);
    ::setenv("SORVANE_T_EXTRA", "inherited", 1);
    ::setenv("GIT_DIR", (dir_ / "elsewhere.git").c_str(), 1);
    ::setenv("GIT_AUTHOR_NAME", "Someone Else", 1);
    ::setenv("GIT_TRACE", "1", 1);
    auto request = shell(
        "echo \"$SORVANE_T_INHERITED $SORVANE_T_BASE $SORVANE_T_EXTRA ${GIT_DIR-none} ${GIT_AUTHOR_NAME-none} "
        "${GIT_TRACE-none}\"");
    request.baseEnvironment = {{"SORVANE_T_BASE", "base"}, {"SORVANE_T_EXTRA", "base"}};
    request.extraEnvironment = {{"SORVANE_T_EXTRA", "extra"}};
    start(request);
    ASSERT_TRUE(finish());
    for (auto name : {"SORVANE_T_INHERITED", "SORVANE_T_BASE", "SORVANE_T_EXTRA", "GIT_DIR", "GIT_AUTHOR_NAME", "GIT_TRACE"})
        ::unsetenv(name);
    ASSERT_FALSE(error_);
    EXPECT_EQ(result_.output.standardOutput, "inherited base extra none none none\n");
}

TEST_F(ProcessRunnerTest, ChildGetsNullInputItsOwnSessionAndNoDescriptorPastTwo) {
    int leaked = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
    ASSERT_GE(leaked, 3);
    start(shell("readlink /proc/$$/fd/0; test \"$(cut -d' ' -f6 /proc/$$/stat)\" = $$ && echo session; "
                "exec ls /proc/self/fd"));
    ASSERT_TRUE(finish());
    ::close(leaked);
    ASSERT_FALSE(error_);
    // ls itself holds descriptor 3 for the folder it lists.
    EXPECT_EQ(result_.output.standardOutput, "/dev/null\nsession\n0\n1\n2\n3\n");
}

TEST_F(ProcessRunnerTest, WorkingDirectoryIsTheChildsCurrentFolder) {
    auto request = shell("pwd");
    request.workingDirectory = dir_.path();
    start(request);
    ASSERT_TRUE(finish());
    ASSERT_FALSE(error_);
    EXPECT_EQ(result_.output.standardOutput, std::filesystem::canonical(dir_.path()).string() + "\n");
}

TEST(ProcessOutputText, InvalidUtf8BecomesReplacementCharacters) {
    ProcessOutput output{0, "ok \xff\xfe end\xe2\x82", ""};
    EXPECT_EQ(output.stdoutText(), "ok \xEF\xBF\xBD\xEF\xBF\xBD end\xEF\xBF\xBD");
}

}  // namespace
}  // namespace sorvane::platform

namespace sorvane::platform {
namespace {

TEST_F(ProcessRunnerTest, OutputPastTheCapacityIsDroppedAndReported) {
    for (auto [bytes, overflowed] : {std::pair{8, false}, std::pair{9, true}}) {
        auto request = shell("head -c " + std::to_string(bytes) + " /dev/zero");
        request.standardOutputCapacity = 8;
        done_ = false;
        start(std::move(request));
        ASSERT_TRUE(finish());
        ASSERT_FALSE(error_);
        EXPECT_EQ(result_.output.standardOutput, std::string(8, '\0'));
        EXPECT_EQ(result_.output.standardOutputOverflowed, overflowed) << bytes;
    }
}

TEST_F(ProcessRunnerTest, EnvironmentCanStartEmptyAndLoseVariables) {
    setenv("SORVANE_INHERITED_PROBE", "1", 1);
    auto request = shell("env | sort");
    request.inheritEnvironment = false;
    request.baseEnvironment = {{"A", "1"}, {"DROP", "x"}};
    request.extraEnvironment = {{"B", "2"}};
    request.removedEnvironment = {"DROP"};
    start(std::move(request));
    ASSERT_TRUE(finish());
    ASSERT_FALSE(error_);
    const auto& out = result_.output.standardOutput;
    EXPECT_NE(out.find("A=1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("B=2\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("DROP="), std::string::npos) << out;
    EXPECT_EQ(out.find("SORVANE_INHERITED_PROBE"), std::string::npos) << out;
    unsetenv("SORVANE_INHERITED_PROBE");
}

}  // namespace
}  // namespace sorvane::platform
