#include "app/core/LaunchSignposts.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace sorvane::app {
namespace {

// Every signpost line that reaches GLib's log writer, as "kind name".
std::vector<std::string>& recorded() {
    static std::vector<std::string> lines;
    return lines;
}

GLogWriterOutput recordSignposts(GLogLevelFlags, const GLogField* fields, gsize count, gpointer) {
    std::string name, kind, subsystem;
    for (gsize i = 0; i < count; ++i) {
        const std::string_view key = fields[i].key;
        const std::string value(static_cast<const char*>(fields[i].value),
                                fields[i].length < 0 ? std::strlen(static_cast<const char*>(fields[i].value))
                                                     : static_cast<std::size_t>(fields[i].length));
        if (key == "SORVANE_SIGNPOST") name = value;
        if (key == "SORVANE_SIGNPOST_KIND") kind = value;
        if (key == "SORVANE_SUBSYSTEM") subsystem = value;
    }
    if (!name.empty()) recorded().push_back(subsystem + " " + kind + " " + name);
    return G_LOG_WRITER_HANDLED;
}

class LaunchSignpostsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { g_log_set_writer_func(&recordSignposts, nullptr, nullptr); }
    void SetUp() override { recorded().clear(); }
    void TearDown() override { platform::launchSignposts().setEnabled(false); }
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
    EXPECT_EQ(recorded(), (std::vector<std::string>{
                              "doc.velmora.launch begin makeWindowController",
                              "doc.velmora.launch begin makeWindow",
                              "doc.velmora.launch end makeWindow",
                              "doc.velmora.launch event domReady",
                              "doc.velmora.launch end makeWindowController",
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
    EXPECT_TRUE(recorded().empty());
}

TEST_F(LaunchSignpostsTest, intervalEndsWhenTheStepThrows) {
    platform::launchSignposts().setEnabled(true);
    EXPECT_THROW(withLaunchSignpostInterval(launch_signpost::pumpWebKit, []() -> int { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"doc.velmora.launch begin pumpWebKit",
                                                    "doc.velmora.launch end pumpWebKit"}));
}

}  // namespace
}  // namespace sorvane::app
