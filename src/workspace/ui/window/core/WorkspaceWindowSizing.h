#pragma once

#include <optional>

namespace sorvane::workspace {

struct WorkspaceSize {
    int width = 0;
    int height = 0;
    bool operator==(const WorkspaceSize&) const = default;
};

inline constexpr WorkspaceSize kWorkspaceStartSize{1060, 820};
inline constexpr WorkspaceSize kWorkspaceLibrarySize{1440, 900};

/// The content size for `wanted` on a screen whose usable area is
/// `workArea` (1440 x 900 when unknown): the wanted size, but at most the
/// area less 60 in width and 70 in height.
WorkspaceSize fittedWorkspaceContentSize(WorkspaceSize wanted, std::optional<WorkspaceSize> workArea);

}  // namespace sorvane::workspace
