/*
 * Maps each star status to the title, detail line and control shown for it, and compares the whole
 * face at once, one table row per status.
 */
#include "workspace/ui/window/core/WorkspaceProjectSupportTexts.h"

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

using Control = ProjectSupportControl;

TEST(WorkspaceProjectSupportTexts, EveryStatusHasItsTitleDetailAndControl)
{
    const std::string repository = projectRepositoryOwner() + "/quarlo";
    const std::string viaGh = "使用本机 gh 已登录的账号，无需打开网页。";
    struct Case {
        const char* name;
        ProjectStarStatus status;
        ProjectSupportFace face;
    };
    // The detail line follows the account: idle and checking have none and explain the gh login,
    // ready and starring name it, and a message supplies the line itself. Starring carries the
    // account with its flag still false, so it keeps the detail of "ready, not starred" while the
    // title and the control change.
    const std::vector<Case> cases = {
        {"idle", {ProjectStarStatus::Idle{}}, {"喜欢 Quarlo？给项目点个 Star", viaGh, Control::recheck}},
        {"checking", {ProjectStarStatus::Checking{}}, {"正在检查 GitHub Star 状态…", viaGh, Control::progress}},
        {"ready, not starred",
         {ProjectStarStatus::Ready{{"octo", false}}},
         {"喜欢 Quarlo？给项目点个 Star", "GitHub 账号：octo · " + repository + " · 点击后直接完成", Control::star}},
        {"ready, starred",
         {ProjectStarStatus::Ready{{"octo", true}}},
         {"感谢支持 Quarlo", "GitHub 账号：octo · " + repository + " · 已 Star", Control::none}},
        {"starring",
         {ProjectStarStatus::Starring{{"octo", false}}},
         {"正在给 Quarlo 点 Star…", "GitHub 账号：octo · " + repository + " · 点击后直接完成", Control::progress}},
        {"message",
         {ProjectStarStatus::Message{"尚未确认 Star 成功，请重新检查状态。"}},
         {"支持 Quarlo", "尚未确认 Star 成功，请重新检查状态。", Control::recheck}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(projectSupportFace(c.status), c.face);
    }
}

}  // namespace
}  // namespace sorvane::workspace
