#pragma once

#include <string_view>

namespace sorvane::workspace {

/// The script world the link script runs in; its message handler
/// "workspaceLink" is registered in that world only, so neither the page's
/// own scripts nor its frames can post to it.
inline constexpr const char* kWorkspaceLinkWorld = "sorvane-workspace-link";
/// The handler the link script posts "open" and "preview" messages to.
inline constexpr const char* kWorkspaceLinkHandler = "workspaceLink";
/// The script world of the reading script; every call into
/// `window.__quarloReading` names it.
inline constexpr const char* kWorkspaceReadingWorld = "sorvane-workspace-reading";

/// The link interception script: local links post "preview" after a 450 ms
/// rest and "open" on a click, which it keeps from the page and the view.
std::string_view workspaceLinkScript();
/// The reading script: `window.__quarloReading` with reset(), selection(),
/// apply(items) and offset(anchor) over the article's reading text.
std::string_view workspaceReadingScript();

}  // namespace sorvane::workspace
