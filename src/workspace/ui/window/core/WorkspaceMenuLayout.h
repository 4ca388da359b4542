#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// One demonstration screen of the interface-preview menu.
struct WorkspacePreviewScreen {
    std::string code;
    std::string name;
};

/// The eleven screens, in menu order.
const std::vector<WorkspacePreviewScreen>& workspacePreviewScreens();
/// Whether choosing the screen from the menu leaves the settings window and
/// the sheet as they are (the screens that show one of them).
bool previewScreenKeepsPresentations(const std::string& code);

/// One item of the main menu: an action of the application ("app.…"), with
/// its string parameter for the preview items. `accelerator` is GTK's
/// notation; `registerAccelerator` false shows it without binding it (the
/// edit keys stay with the focused text field).
struct WorkspaceMenuItem {
    std::string title;
    std::string action;
    std::optional<std::string> parameter;
    std::string accelerator;
    bool registerAccelerator = true;
};

/// Items between separators.
using WorkspaceMenuSection = std::vector<WorkspaceMenuItem>;

struct WorkspaceMenu {
    std::string title;
    std::vector<WorkspaceMenuSection> sections;
};

// Actions of the application behind the menu.
inline constexpr const char* kActionAbout = "app.workspace-about";
inline constexpr const char* kActionSettings = "app.workspace-settings";
inline constexpr const char* kActionProjectSupport = "app.workspace-project-support";
inline constexpr const char* kActionHide = "app.workspace-hide";
inline constexpr const char* kActionQuit = "app.quit";
inline constexpr const char* kActionOpenFolder = "app.workspace-open-folder";
inline constexpr const char* kActionRefreshLibrary = "app.workspace-refresh-library";
inline constexpr const char* kActionRestore = "app.workspace-restore";
inline constexpr const char* kActionCloseWindow = "app.workspace-close-window";
inline constexpr const char* kActionUndo = "app.workspace-undo";
inline constexpr const char* kActionCut = "app.workspace-cut";
inline constexpr const char* kActionCopy = "app.workspace-copy";
inline constexpr const char* kActionPaste = "app.workspace-paste";
inline constexpr const char* kActionSelectAll = "app.workspace-select-all";
inline constexpr const char* kActionSearch = "app.workspace-search";
inline constexpr const char* kActionReader = "app.workspace-reader";
inline constexpr const char* kActionStars = "app.workspace-stars";
inline constexpr const char* kActionGuide = "app.workspace-guide";
inline constexpr const char* kActionReview = "app.workspace-review";
inline constexpr const char* kActionMinimize = "app.workspace-minimize";
inline constexpr const char* kActionZoom = "app.workspace-zoom";

/// The six menus of the menu bar, in order. The window list is not part of
/// it: the caller appends it to the last menu ("窗口").
std::vector<WorkspaceMenu> workspaceMainMenuLayout();

}  // namespace sorvane::workspace
