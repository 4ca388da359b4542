/*
 * Checks the main menu's layout as plain data, and the relay that hands the state's notices to a
 * display callback. The menu test reads menus by position, so a moved menu fails it just as a
 * changed title does. The relay test sets several notices in one turn, then pumps the main loop
 * and looks at what the callback received.
 */
#include "WorkspaceStateHarness.h"
#include "workspace/ui/window/core/WorkspaceMenuLayout.h"
#include "workspace/ui/window/core/WorkspaceNoticeRelay.h"

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

TEST(WorkspaceMenuLayout, SixMenusAndElevenPreviewItems)
{
    const auto menus = workspaceMainMenuLayout();
    std::vector<std::string> titles;
    for (const auto& menu : menus) titles.push_back(menu.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Quarlo", "文件", "编辑", "前往", "界面预览", "窗口"}));

    const auto& previews = menus[4].sections.at(0);
    ASSERT_EQ(previews.size(), 11u);
    EXPECT_EQ(previews.front().title, "H · 首次启动");
    EXPECT_EQ(previews.front().accelerator, "<Primary><Alt>h");
    EXPECT_EQ(previews.front().parameter, "H");
    EXPECT_EQ(previews.back().title, "K · 同步冲突");
    EXPECT_EQ(previews.back().accelerator, "<Primary><Alt>k");

    // The edit keys are shown but stay with the focused text field.
    for (const auto& item : menus[2].sections.at(0)) EXPECT_FALSE(item.registerAccelerator) << item.title;
    EXPECT_EQ(menus[5].sections.at(0).size(), 2u);
}

TEST(WorkspaceNoticeRelay, NoticesOfOneTurnShowInOrderAndClearTheNotice)
{
    test::WorkspaceStateHarness harness;
    harness.start();
    // Pairs each text with what the state's notice held while the callback ran.
    std::vector<std::pair<std::string, std::optional<std::string>>> shown;
    WorkspaceNoticeRelay relay(harness.state, harness.main, [&](const std::string& text) {
        shown.emplace_back(text, harness.state->notice.get());
    });
    harness.state->notice.set("一");
    harness.state->notice.set("二");
    // Clearing the notice does not take back the two texts set before it. Nothing is shown until
    // the loop runs.
    harness.state->notice.set(std::nullopt);
    EXPECT_TRUE(shown.empty());
    harness.pumpUntilIdle();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], (std::pair<std::string, std::optional<std::string>>{"一", std::nullopt}));
    EXPECT_EQ(shown[1], (std::pair<std::string, std::optional<std::string>>{"二", std::nullopt}));
    EXPECT_EQ(harness.state->notice.get(), std::nullopt);
}

}  // namespace
}  // namespace sorvane::workspace
