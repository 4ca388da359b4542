#pragma once

#include "workspace/reader/WorkspaceLinkMessage.h"
#include "workspace/state/WorkspaceState.h"

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::workspace {

/// The library file a reader link leads to, with the heading it names
/// (empty or absent for none).
struct WorkspaceLinkTarget {
    std::string fileID;
    std::optional<std::string> fragment;

    bool operator==(const WorkspaceLinkTarget&) const = default;
};

/// The wiki links of a rendered library note point here, followed by the
/// percent-encoded target ("#" as "%23").
inline constexpr std::string_view kNoteLinkPrefix = "md-asset:///__quarlo-note/";

/// Where `href`, a link in the library document `documentID`, leads: a
/// library file, or the notice a click on it shows.
struct WorkspaceLinkResolution {
    std::optional<WorkspaceLinkTarget> target;
    std::string failureNotice;
};
WorkspaceLinkResolution resolveWorkspaceLink(const WorkspaceState& state, std::string_view documentID,
                                             std::string_view href);

/// Carries out a page message for the reader of `documentID`: a click opens
/// its target in the workspace (or shows why it cannot); a rest on a link
/// answers the target to preview. Messages while the workspace shows
/// another document or the sample library, failed previews and unknown
/// actions answer nothing and change nothing.
std::optional<WorkspaceLinkTarget> routeWorkspaceLinkMessage(WorkspaceState& state, std::string_view documentID,
                                                             const WorkspaceLinkMessage& message);

}  // namespace sorvane::workspace
