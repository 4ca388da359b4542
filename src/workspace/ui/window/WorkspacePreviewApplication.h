#pragma once

#include "platform/concurrency/MainLoop.h"
#include "workspace/models/bridge/ModelServiceWorkspace.h"
#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/window/SettingsWindowSlot.h"
#include "workspace/ui/window/WorkspaceNoticeDialogs.h"
#include "workspace/ui/window/WorkspaceSheetHost.h"
#include "workspace/ui/window/WorkspaceWindowController.h"
#include "workspace/ui/window/core/WorkspaceLaunchOptions.h"
#include "workspace/ui/window/core/WorkspaceNoticeRelay.h"

#include <giomm/menumodel.h>
#include <gtkmm/application.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sorvane::workspace {

class ModelServiceBridge;

/// The application-level controller of the workspace: owns the one
/// workspace state, the workspace window, the settings window (made on first
/// use) and the sheet window. Its first start() opens the window, installs
/// the state's hooks, the notices and the main menu, restores the last
/// library and applies the launch options; later calls only bring the window
/// forward. Main thread.
class WorkspacePreviewApplication {
public:
    struct Dependencies {
        Gtk::Application* application = nullptr;
        concurrency::MainLoop* main = nullptr;
        /// The process arguments, program path first.
        std::vector<std::string> arguments;
        /// The document windows' list, shown at the end of the "窗口" menu.
        std::function<Glib::RefPtr<Gio::MenuModel>()> windowList;
        /// Closes the untitled Markdown documents that have a window.
        std::function<void()> closeUntitledDocuments;
        /// The user closed the workspace window.
        std::function<void()> windowClosed;
        /// Makes the runtimes of the ready local models for the state and binds
        /// its caption refresh; the services object is kept by the controller.
        std::function<void(const std::shared_ptr<ModelServiceWorkspace>& services)> activateModelRuntimes;
        /// The process's model service bridge, which the models pane makes and
        /// releases runtimes through; none when empty.
        std::function<ModelServiceBridge*()> modelBridge;
        /// Makes the state; the program's state when empty.
        std::function<std::shared_ptr<WorkspaceState>(concurrency::MainLoop&, const WorkspaceLaunchOptions&)>
            makeState;
    };

    explicit WorkspacePreviewApplication(Dependencies dependencies);
    ~WorkspacePreviewApplication();
    WorkspacePreviewApplication(const WorkspacePreviewApplication&) = delete;
    WorkspacePreviewApplication& operator=(const WorkspacePreviewApplication&) = delete;

    void start();
    void showMainWindow();
    void showSettings();
    void closeSettings();
    void presentSheet(std::optional<WorkspaceSheet> sheet);
    void showNotice(const std::string& text);

    // ---- Menu actions ----------------------------------------------------------
    void openFolder();
    void refreshLibrary();
    void settingsAction();
    void projectSupportAction();
    void restoreAction();
    void searchAction();
    void guideAction();
    void readerAction();
    void starsAction();
    void reviewAction(const std::string& code);

    const std::shared_ptr<WorkspaceState>& state() const { return state_; }
    WorkspaceWindowController* mainWindow() const { return main_.get(); }
    WorkspaceSettingsWindowHandle* settingsWindow() const { return settings_.get(); }
    WorkspaceSheetHost& sheets() { return *sheets_; }
    WorkspaceNoticeDialogs& notices() { return *notices_; }
    const WorkspaceLaunchOptions& launchOptions() const { return options_; }

private:
    void buildMainMenu();
    void activateFocusedWidgetAction(const char* action);
    Gtk::Window* activeWindow() const;

    Dependencies dependencies_;
    WorkspaceLaunchOptions options_;
    std::shared_ptr<WorkspaceState> state_;
    std::shared_ptr<WorkspacePreviewApplication*> self_;
    std::unique_ptr<WorkspaceWindowController> main_;
    std::unique_ptr<WorkspaceSettingsWindowHandle> settings_;
    std::unique_ptr<WorkspaceSheetHost> sheets_;
    std::unique_ptr<WorkspaceNoticeDialogs> notices_;
    std::unique_ptr<WorkspaceNoticeRelay> noticeRelay_;
    std::shared_ptr<ModelServiceWorkspace> modelServices_;
    sigc::connection shutdown_;
};

}  // namespace sorvane::workspace
