#include "platform/log/LaunchSignposts.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace sorvane::app {
namespace {

using test::LogCapture;

// Every launch signpost line, as "kind name".
std::vector<std::string> launchLines(const LogCapture& capture) {
    std::vector<std::string> lines;
    for (auto& record : capture.recordsOf("doc.velmora.launch"))
        lines.push_back(record.at("SORVANE_SIGNPOST_KIND") + " " + record.at("SORVANE_SIGNPOST"));
    return lines;
}

class LaunchSignpostsTest : public ::testing::Test {
protected:
    void TearDown() override { platform::launchSignposts().setEnabled(false); }
    LogCapture capture_;
};

TEST_F(LaunchSignpostsTest, intervalsNestInOrder) {
    platform::launchSignposts().setEnabled(true);
    const int result = withLaunchSignpostInterval(launch_signpost::makeWindowController, [] {
        auto window = beginLaunchSignpostInterval(launch_signpost::makeWindow);
        endLaunchSignpostInterval(launch_signpost::makeWindow, window);
        // A second end of the same state closes nothing.
        endLaunchSignpostInterval(launch_signpost::makeWindow, window);
        launchSignpostEvent(launch_signpost::domReady);
        return 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(launchLines(capture_), (std::vector<std::string>{
                                         "begin makeWindowController",
                                         "begin makeWindow",
                                         "end makeWindow",
                                         "event domReady",
                                         "end makeWindowController",
                                     }));
}

TEST_F(LaunchSignpostsTest, disabledEmitsNothingAndKeepsTheStepsResult) {
    platform::launchSignposts().setEnabled(false);
    std::string text = "moved";
    auto state = beginLaunchSignpostInterval(launch_signpost::renderBeforeShow);
    EXPECT_FALSE(state.isOpen);
    std::string result = withLaunchSignpostInterval(launch_signpost::postShow, [&] { return std::move(text); });
    endLaunchSignpostInterval(launch_signpost::renderBeforeShow, state);
    launchSignpostEvent(launch_signpost::webPaint);
    EXPECT_EQ(result, "moved");
    EXPECT_TRUE(launchLines(capture_).empty());
}

TEST_F(LaunchSignpostsTest, intervalEndsWhenTheStepThrows) {
    platform::launchSignposts().setEnabled(true);
    EXPECT_THROW(withLaunchSignpostInterval(launch_signpost::pumpWebKit, []() -> int { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(launchLines(capture_), (std::vector<std::string>{"begin pumpWebKit", "end pumpWebKit"}));
}

}  // namespace
}  // namespace sorvane::app
