/*
 * Turns each alternative of the star status into the title, detail and control of the support
 * prompt. The branches are picked at compile time by the alternative's type.
 */
#include "workspace/ui/window/core/WorkspaceProjectSupportTexts.h"

namespace sorvane::workspace {

namespace {

constexpr const char* kInvitation = "喜欢 Quarlo？给项目点个 Star";
constexpr const char* kViaGh = "使用本机 gh 已登录的账号，无需打开网页。";

// For login `ann` and ending `已 Star` this gives `GitHub 账号：ann · `, then owner/repository, then `
// · 已 Star`.
std::string accountLine(const ProjectStarAccount& account, const char* ending)
{
    return "GitHub 账号：" + account.login + " · " + projectRepositoryOwner() + "/" + std::string(kProjectRepositoryName) +
           " · " + ending;
}

}  // namespace

ProjectSupportFace projectSupportFace(const ProjectStarStatus& status)
{
    using Control = ProjectSupportControl;
    return std::visit(
        [](const auto& value) -> ProjectSupportFace {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, ProjectStarStatus::Idle>) {
                return {kInvitation, kViaGh, Control::recheck};
            } else if constexpr (std::is_same_v<Case, ProjectStarStatus::Checking>) {
                return {"正在检查 GitHub Star 状态…", kViaGh, Control::progress};
            } else if constexpr (std::is_same_v<Case, ProjectStarStatus::Ready>) {
                // An account that has already starred gets no control; otherwise the invitation
                // offers the star button.
                if (value.account.hasStarred) return {"感谢支持 Quarlo", accountLine(value.account, "已 Star"), Control::none};
                return {kInvitation, accountLine(value.account, "点击后直接完成"), Control::star};
            } else if constexpr (std::is_same_v<Case, ProjectStarStatus::Starring>) {
                // Detail equals the unstarred Ready face, so only title and control change.
                return {"正在给 Quarlo 点 Star…", accountLine(value.account, "点击后直接完成"), Control::progress};
            } else {
                // Any alternative not named above lands here and must have a `text` member.
                return {"支持 Quarlo", value.text, Control::recheck};
            }
        },
        status.value);
}

}  // namespace sorvane::workspace
