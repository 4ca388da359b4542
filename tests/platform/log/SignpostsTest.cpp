#include "platform/log/Signposts.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace sorvane::platform;
using sorvane::test::LogCapture;

namespace {
constexpr const char* kSubsystem = "test.launch";
}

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

TEST(Signposts, ProcessStartLiesBeforeTheFirstMark) {
    double elapsed = millisecondsSinceProcessStart();
    EXPECT_GT(elapsed, 0);
    EXPECT_LT(elapsed, 3600 * 1000.0);
}
