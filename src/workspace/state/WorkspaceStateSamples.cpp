/*
 * Puts the workspace into sample mode and opens preset screens for previews. showPreviewScreen
 * maps a letter code to a route, pane or sheet, and showStars serves both the real library and the
 * sample. Sample screens get their fields set by hand, because runSearch returns at once while
 * usingSample is true.
 */
#include "workspace/state/WorkspaceState.h"

namespace sorvane::workspace {

namespace {

constexpr std::string_view kSampleFolderName = "vesk-markdowns";
constexpr std::string_view kSampleFolderPath = "文稿 / vesk-markdowns";

constexpr std::string_view kDemoSyncTask =
    " 检查当前 Git 同步冲突。\n"
    "先检查 Git 状态，结合上下文保留本机和云端的有效修改。\n"
    "不要直接丢弃任何一方，也不要强制推送；无法判断的内容请先问我。\n"
    "完成后说明处理结果，先不要推送，我会回到应用继续同步。\n"
    "涉及文件：内容与营销/README.md\n"
    "\n"
    "注意：这是界面演示任务，并非当前文件夹的实际 Git 状态。";

}  // namespace

void WorkspaceState::showSampleLibrary()
{
    usingSample.set(true);
    if (hasLibrarySnapshot()) {
        folderName.set(std::string(kSampleFolderName));
        folderPath.set(std::string(kSampleFolderPath));
    }
}

// Each code starts from the sample library; an unknown one changes nothing beyond that.
void WorkspaceState::showPreviewScreen(const std::string& code)
{
    showSampleLibrary();
    // The value is set before the hook is called, so the hook already finds the new pane in place.
    const auto showPane = [this](WorkspaceSettingsPane pane) {
        settingsPane.set(pane);
        if (onSettings) onSettings(pane);
    };
    const auto showSheet = [this](WorkspaceSheet shown) {
        sheet.set(shown);
        if (onSheet) onSheet(shown);
    };
    if (code == "H") {
        setRoute(WorkspaceRoute::welcome);
    } else if (code == "L") {
        showSampleLibrary();
        setRoute(WorkspaceRoute::guide);
        query.set("");
    } else if (code == "A") {
        starsImported.set(true);
        selectedID.set("design");
        openReader();
    } else if (code == "C") {
        beginSearch(std::string("设计与内容创作"));
    } else if (code == "D") {
        showPane(WorkspaceSettingsPane::search);
    } else if (code == "E") {
        showPane(WorkspaceSettingsPane::summaries);
    } else if (code == "F") {
        showPane(WorkspaceSettingsPane::sync);
    } else if (code == "I") {
        showPane(WorkspaceSettingsPane::stars);
    } else if (code == "G") {
        // The sample is already on at this point, so showStars takes its sample branch.
        showStars();
    } else if (code == "J") {
        showSheet(WorkspaceSheet::restore);
    } else if (code == "K") {
        showSheet(WorkspaceSheet::conflict);
    }
}

void WorkspaceState::showStars()
{
    // With a real library the query is emptied and the route set before runSearch, which reads
    // both and then lists the starred files.
    if (hasLibrarySnapshot() && !usingSample.get()) {
        query.set("");
        media.set(WorkspaceMedia::all);
        setRoute(WorkspaceRoute::stars);
        runSearch();
        return;
    }
    showSampleLibrary();
    starsImported.set(true);
    query.set("本地文档搜索");
    media.set(WorkspaceMedia::all);
    selectedID.set("lrx");
    setRoute(WorkspaceRoute::stars);
}

void WorkspaceState::copyDemoSyncAgentTask()
{
    // kDemoSyncTask begins with a space, which separates it from the folder path put in front.
    const std::string text = "请在 " + folderPath.get() + std::string(kDemoSyncTask);
    if (dependencies_.pasteboard) dependencies_.pasteboard->setPlainText(text);
    notice.set("已复制演示任务。当前文件夹没有执行 Git 操作。");
}

}  // namespace sorvane::workspace
