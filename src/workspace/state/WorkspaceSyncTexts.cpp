/*
 * Words the sync states as single lines: each function collects the parts that apply, joins them
 * with a full-width comma, and falls back on a fixed text when there are none.
 */
#include "workspace/state/WorkspaceSyncTexts.h"

#include <vector>

namespace sorvane::workspace {

namespace {

std::string joined(const std::vector<std::string>& parts)
{
    std::string line;
    for (const auto& part : parts) {
        if (!line.empty()) line += "，";
        line += part;
    }
    return line;
}

}  // namespace

std::string syncStatusLine(const SyncRepoStatus& status)
{
    // Tested before the merge flag, since a merge with conflicts is normally still in progress and
    // would hide them.
    if (!status.unmergedChanges().empty()) return "有未解决的合并冲突";
    if (status.isMergeInProgress) return "合并待完成";
    std::vector<std::string> parts;
    // An unset count adds nothing, like zero: ahead 2, behind 0 and local changes give "领先远端
    // 2，本地有未提交修改".
    if (status.ahead && *status.ahead >= 1) parts.push_back("领先远端 " + std::to_string(*status.ahead));
    if (status.behind && *status.behind >= 1) parts.push_back("落后远端 " + std::to_string(*status.behind));
    if (!status.changes.empty()) parts.emplace_back("本地有未提交修改");
    return parts.empty() ? "已是最新" : joined(parts);
}

std::string completedSyncText(const SyncSummary& summary)
{
    std::vector<std::string> parts;
    // Tested for being set, not for its size, unlike the two counts below.
    if (summary.snapshotFileCount) parts.push_back("快照提交 " + std::to_string(*summary.snapshotFileCount) + " 个路径");
    if (summary.commitsPulled >= 1) parts.push_back("拉取 " + std::to_string(summary.commitsPulled) + " 个提交");
    if (summary.commitsPushed >= 1) parts.push_back("推送 " + std::to_string(summary.commitsPushed) + " 个提交");
    return parts.empty() ? "已是最新" : "同步完成：" + joined(parts);
}

}  // namespace sorvane::workspace
