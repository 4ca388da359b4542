#pragma once

#include "workspace/github/ProjectStarStatus.h"

#include <string>

namespace sorvane::workspace {

/// What the project-support prompt offers beside its texts.
enum class ProjectSupportControl {
    none,
    /// Checks again, forced.
    recheck,
    /// Stars the project for the account shown.
    star,
    /// A check or star is running.
    progress,
};

/// The prompt's title, detail and control for one status.
struct ProjectSupportFace {
    std::string title;
    std::string detail;
    ProjectSupportControl control = ProjectSupportControl::none;
    bool operator==(const ProjectSupportFace&) const = default;
};

inline constexpr const char* kProjectSupportRecheck = "重新检查";
inline constexpr const char* kProjectSupportStar = "给 Quarlo 点 Star";
inline constexpr const char* kProjectSupportProgress = "正在访问 GitHub";
inline constexpr const char* kProjectSupportClose = "关闭支持提示，不再自动提醒";

ProjectSupportFace projectSupportFace(const ProjectStarStatus& status);

}  // namespace sorvane::workspace
