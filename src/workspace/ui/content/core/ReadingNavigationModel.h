#pragma once

#include "workspace/state/WorkspaceState.h"

#include <string>
#include <vector>

namespace sorvane::workspace::ui {

/// One entry of the recent-reading menu.
struct RecentReadingEntry {
    std::string visitID;
    std::string fileID;
    /// The file's name, or its id when the snapshot lacks it.
    std::string title;
    bool operator==(const RecentReadingEntry&) const = default;
};

inline constexpr const char* kBackTooltip = "后退（Ctrl+[）";
inline constexpr const char* kForwardTooltip = "前进（Ctrl+]）";
inline constexpr const char* kRecentTooltip = "最近阅读与笔记";
inline constexpr const char* kNoReadingYet = "还没有阅读记录";
inline constexpr const char* kAllReadingNotes = "全部阅读笔记…";

/// The menu's entries, newest first.
std::vector<RecentReadingEntry> recentReadingEntries(const WorkspaceState& state);
/// Opens the entry's file when the snapshot still has it.
void openRecentReading(WorkspaceState& state, const std::string& fileID);

}  // namespace sorvane::workspace::ui
