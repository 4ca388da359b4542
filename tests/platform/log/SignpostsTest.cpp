#include "platform/log/Signposts.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sorvane::platform;
using sorvane::test::LogCapture;

namespace {
constexpr const char* kSubsystem = "test.launch";
}  // namespace

TEST(Signposts, SilentWhenOff) {
    ::unsetenv("SORVANE_SIGNPOSTS");
    LogCapture capture;
    Signposts signposts(kSubsystem);
    ASSERT_FALSE(signposts.enabled());
    signposts.begin("makeWindow");
    signposts.point("webPaint");
    EXPECT_FALSE(signposts.end("makeWindow"));
    EXPECT_EQ(signposts.withInterval("renderBeforeShow", [] { return 42; }), 42);
    EXPECT_TRUE(capture.recordsOf(kSubsystem).empty());
}

TEST(Signposts, TheEnvironmentSwitchesThemOn) {
    ::setenv("SORVANE_SIGNPOSTS", "1", 1);
    Signposts on(kSubsystem);
    ::setenv("SORVANE_SIGNPOSTS", "yes", 1);
    Signposts notOne(kSubsystem);
    ::unsetenv("SORVANE_SIGNPOSTS");
    EXPECT_TRUE(on.enabled());
    EXPECT_FALSE(notOne.enabled());
}

TEST(Signposts, LogIntervalsAndEventsWithTheTimeSinceStart) {
    LogCapture capture;
    Signposts signposts(kSubsystem);
    signposts.setEnabled(true);
    signposts.begin("makeWindowController");
    signposts.begin("makeWindow");
    auto inner = signposts.end("makeWindow");
    signposts.point("loadHTMLString");
    auto outer = signposts.end("makeWindowController");
    ASSERT_TRUE(inner && outer);
    EXPECT_GE(*outer, *inner);

    auto records = capture.recordsOf(kSubsystem);
    ASSERT_EQ(records.size(), 5u);
    const std::pair<const char*, const char*> expected[] = {{"begin", "makeWindowController"},
                                                            {"begin", "makeWindow"},
                                                            {"end", "makeWindow"},
                                                            {"event", "loadHTMLString"},
                                                            {"end", "makeWindowController"}};
    double previous = 0;
    for (std::size_t index = 0; index < records.size(); ++index) {
        auto& record = records[index];
        EXPECT_EQ(record["SORVANE_SIGNPOST_KIND"], expected[index].first);
        EXPECT_EQ(record["SORVANE_SIGNPOST"], expected[index].second);
        EXPECT_EQ(record["SORVANE_CATEGORY"], "launch");
        double elapsed = std::strtod(record["SORVANE_ELAPSED_MS"].c_str(), nullptr);
        EXPECT_GT(elapsed, 0);
        EXPECT_GE(elapsed, previous);
        previous = elapsed;
    }
    EXPECT_FALSE(records[0].count("SORVANE_DURATION_MS"));
    EXPECT_TRUE(records[2].count("SORVANE_DURATION_MS"));
}

TEST(Signposts, EndWithoutBeginLogsNothing) {
    LogCapture capture;
    Signposts signposts(kSubsystem);
    signposts.setEnabled(true);
    EXPECT_FALSE(signposts.end("postShow"));
    EXPECT_TRUE(capture.recordsOf(kSubsystem).empty());
}

TEST(Signposts, WithIntervalWrapsTheStep) {
    LogCapture capture;
    Signposts signposts(kSubsystem);
    signposts.setEnabled(true);
    std::string text = signposts.withInterval("pumpWebKit", [] { return std::string("painted"); });
    EXPECT_EQ(text, "painted");
    auto records = capture.recordsOf(kSubsystem);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["SORVANE_SIGNPOST_KIND"], "begin");
    EXPECT_EQ(records[1]["SORVANE_SIGNPOST_KIND"], "end");
}

namespace {

// A child started with this variable prints its time since start as its
// statics are set up and leaves, so the parent can bound it from outside.
constexpr const char* kPrintStart = "SORVANE_TEST_PRINT_PROCESS_START";
[[maybe_unused]] const bool printedStart = [] {
    if (!std::getenv(kPrintStart)) return false;
    std::printf("%.3f\n", millisecondsSinceProcessStart());
    std::fflush(stdout);
    std::_Exit(0);
}();
// Taken while this program's statics are set up: after the process began.
const auto programStatics = std::chrono::steady_clock::now();

double millisecondsSince(std::chrono::steady_clock::time_point moment) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - moment).count();
}

}  // namespace

TEST(Signposts, ProcessStartLiesBeforeThisProgramsCode) {
    const double sinceStatics = millisecondsSince(programStatics);
    EXPECT_GE(millisecondsSinceProcessStart(), sinceStatics);
}

TEST(Signposts, ProcessStartLiesAfterTheProcessWasSpawned) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string variable = std::string(kPrintStart) + "=1";
    char* const argv[] = {const_cast<char*>("/proc/self/exe"), nullptr};
    char* const envp[] = {variable.data(), nullptr};
    const auto spawned = std::chrono::steady_clock::now();
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, envp), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[64];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(got));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const double bound = millisecondsSince(spawned);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    ASSERT_FALSE(text.empty());
    const double reported = std::strtod(text.c_str(), nullptr);
    EXPECT_GT(reported, 0);
    // The kernel keeps the start in clock ticks, so it may lie up to one tick
    // before the real moment; and the child reads the boot-time clock where
    // this side reads the steady one, which on a loaded machine (or a
    // sandboxed kernel) can add a little more. A second tick covers both and
    // still tells a start taken from anything but this child.
    const double tick = 1000.0 / double(::sysconf(_SC_CLK_TCK));
    EXPECT_LE(reported, bound + 2 * tick);
}
