#include "platform/log/Logger.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

using namespace sorvane::platform;
using sorvane::test::LogCapture;

namespace {

struct LevelCase {
    const char* name;
    void (*write)(const Logger&);
    const char* priority;
};

const LevelCase kLevels[] = {
    {"Debug", [](const Logger& log) { log.debug("render +{}ms ({} chars)", 12, 3400); }, "7"},
    {"Info", [](const Logger& log) { log.info("render +{}ms ({} chars)", 12, 3400); }, "6"},
    {"Notice", [](const Logger& log) { log.notice("render +{}ms ({} chars)", 12, 3400); }, "5"},
    // Must not abort, unlike GLib's own error level.
    {"Error", [](const Logger& log) { log.error("render +{}ms ({} chars)", 12, 3400); }, "3"},
};

class LoggerLevels : public testing::TestWithParam<LevelCase> {};

}  // namespace

TEST_P(LoggerLevels, WritesTheFieldsOfItsSubsystemAndCategory) {
    LogCapture capture;
    const Logger log{"test.logger", "perf"};
    GetParam().write(log);
    auto records = capture.recordsOf("test.logger");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["MESSAGE"], "render +12ms (3400 chars)");
    EXPECT_EQ(records[0]["PRIORITY"], GetParam().priority);
    EXPECT_EQ(records[0]["SORVANE_CATEGORY"], "perf");
    EXPECT_EQ(records[0]["GLIB_DOMAIN"], "test.logger");
}

INSTANTIATE_TEST_SUITE_P(Levels, LoggerLevels, testing::ValuesIn(kLevels),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Logger, ExtraFieldsTravelWithTheLine) {
    LogCapture capture;
    Logger{"test.extra", "export"}.write(LogLevel::info, "done", {{"SORVANE_FORMAT", "pdf"}});
    auto records = capture.recordsOf("test.extra");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["SORVANE_FORMAT"], "pdf");
    EXPECT_EQ(records[0]["MESSAGE"], "done");
}

TEST(Logger, AppSubsystemFallsBackUntilAnIdentifierIsSet) {
    EXPECT_EQ(appSubsystem(), "doc.velmora");
    setAppIdentifier("app.sorvane.Sorvane");
    EXPECT_EQ(appSubsystem(), "app.sorvane.Sorvane");
    setAppIdentifier("");
    EXPECT_EQ(appSubsystem(), "doc.velmora");
}
