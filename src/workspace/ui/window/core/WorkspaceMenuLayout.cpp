/*
 * Describes the main menu and the preview screens as plain data, without creating widgets. The
 * preview menu is generated from the screen list, so a screen added there also gets its menu item
 * and shortcut.
 */
#include "workspace/ui/window/core/WorkspaceMenuLayout.h"

#include <algorithm>
#include <cctype>

namespace sorvane::workspace {

// The list is built on the first call and lives until the program ends, so the reference may be
// kept.
const std::vector<WorkspacePreviewScreen>& workspacePreviewScreens()
{
    static const std::vector<WorkspacePreviewScreen> screens = {
        {"H", "首次启动"},     {"L", "打开后的引导"},   {"A", "阅读主界面"},   {"C", "搜索结果"},
        {"E", "文档概述设置"}, {"D", "搜索与模型设置"}, {"I", "导入 GitHub 收藏"}, {"G", "搜索收藏项目"},
        {"F", "云端同步设置"}, {"J", "从云端打开"},     {"K", "同步冲突"},
    };
    return screens;
}

bool previewScreenKeepsPresentations(const std::string& code)
{
    static const std::vector<std::string> keeping = {"D", "E", "F", "I", "J", "K"};
    // Codes are compared exactly: "D" is found, while "d" or an unknown code gives false.
    return std::find(keeping.begin(), keeping.end(), code) != keeping.end();
}

std::vector<WorkspaceMenu> workspaceMainMenuLayout()
{
    std::vector<WorkspaceMenuSection> previews(1);
    for (const auto& screen : workspacePreviewScreens()) {
        // Takes the first character of the code, which must therefore not be empty. The cast is
        // needed because tolower is undefined for negative char values. Code "H" gives
        // "<Primary><Alt>h", with "H" itself as the action's parameter.
        const std::string letter(1, static_cast<char>(std::tolower(static_cast<unsigned char>(screen.code[0]))));
        previews[0].push_back({screen.code + " · " + screen.name, kActionReview, screen.code,
                               "<Primary><Alt>" + letter});
    }
    // The braces nest as menu, sections, items. The trailing false on the edit items turns
    // registerAccelerator off, so those keys are only displayed.
    return {
        {"Quarlo",
         {{{"关于 Quarlo", kActionAbout, {}, ""}},
          {{"设置…", kActionSettings, {}, "<Primary>comma"}, {"支持 Quarlo…", kActionProjectSupport, {}, ""}},
          {{"隐藏", kActionHide, {}, "<Primary>h"}, {"退出 Quarlo", kActionQuit, {}, "<Primary>q"}}}},
        {"文件",
         {{{"打开文件夹…", kActionOpenFolder, {}, "<Primary>o"},
           {"刷新资料库", kActionRefreshLibrary, {}, "<Primary>r"},
           {"从云端打开…", kActionRestore, {}, ""}},
          {{"关闭窗口", kActionCloseWindow, {}, "<Primary>w"}}}},
        {"编辑",
         {{{"撤销", kActionUndo, {}, "<Primary>z", false},
           {"剪切", kActionCut, {}, "<Primary>x", false},
           {"复制", kActionCopy, {}, "<Primary>c", false},
           {"粘贴", kActionPaste, {}, "<Primary>v", false},
           {"全选", kActionSelectAll, {}, "<Primary>a", false}}}},
        {"前往",
         {{{"搜索资料", kActionSearch, {}, "<Primary>k"},
           {"阅读主界面", kActionReader, {}, "<Primary>1"},
           {"GitHub 收藏", kActionStars, {}, "<Primary>2"},
           {"使用指南", kActionGuide, {}, ""}}}},
        {"界面预览", std::move(previews)},
        {"窗口", {{{"最小化", kActionMinimize, {}, "<Primary>m"}, {"缩放", kActionZoom, {}, ""}}}},
    };
}

}  // namespace sorvane::workspace
