/*
 * Plain functions that turn the restore form's inputs and a sync pause into a button's enabled
 * state and the Chinese wording shown to the user. They keep no state, so a caller asks again
 * whenever an input changes. An absent destination or pause selects the fallback wording.
 */
#include "workspace/ui/settings/model/SyncSheetTexts.h"

namespace sorvane::workspace {

bool canStartRestore(bool isCloning, const std::string& cloneURL, const std::optional<std::filesystem::path>& destination)
{
    if (isCloning) return false;
    // An address of "  " has no other character and gives npos, so it counts as blank; " a" finds
    // index 1 and passes. The address is not parsed here.
    if (cloneURL.find_first_not_of(" \t") == std::string::npos) return false;
    return destination.has_value();
}

std::string restoreDestinationText(const std::optional<std::filesystem::path>& destination)
{
    return destination ? destination->string() : "尚未选择";
}

std::string restoreChooseLinkTitle(const std::optional<std::filesystem::path>& destination)
{
    return destination ? "重新选择…" : "选择文件夹…";
}

std::string pauseTitle(const std::optional<SyncPause>& pause)
{
    if (!pause) return "同步状态";
    switch (pause->reason) {
    case SyncPauseReason::stagedChangesPresent: return "暂存区里有你已暂存的修改";
    case SyncPauseReason::unresolvedMergeConflicts: return "两台电脑修改了同一份资料";
    case SyncPauseReason::mergeConclusionRequired: return "合并待完成";
    case SyncPauseReason::rebaseInProgress: return "正在进行变基";
    case SyncPauseReason::cherryPickInProgress: return "正在拣选提交";
    case SyncPauseReason::revertInProgress: return "正在还原提交";
    case SyncPauseReason::bisectInProgress: return "正在二分排查";
    case SyncPauseReason::detachedHead: return "仓库处于分离头指针状态";
    case SyncPauseReason::indexLocked: return "另一个 Git 进程正在运行";
    case SyncPauseReason::localChangesWouldBeOverwrittenByMerge: return "本地修改与远端重叠";
    }
    // Reached only by a reason without a case above. The switch has no default, so compilers that
    // check enum switches can point out a reason left without a title.
    return "同步状态";
}

std::string demoConflictTaskText(const std::string& sampleFolderName)
{
    return "请处理 " + sampleFolderName +
           " 文件夹当前的 Git 同步冲突。\n先检查 Git 状态，结合上下文保留本机和云端的有效修改。\n"
           "不要直接丢弃任何一方，也不要强制推送。\n无法判断的内容，请先问我。完成后检查冲突是否全部解决，\n"
           "并说明处理结果；先不要推送，我会回到应用继续同步。";
}

}  // namespace sorvane::workspace
