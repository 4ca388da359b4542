/*
 * Wraps the settings window in a handle, so that callers can drive it without including its class.
 * The window is a member of the handle: close() hides it, present() shows the same window again,
 * and destroying the handle destroys it.
 */
#include "workspace/ui/window/SettingsWindowSlot.h"

#include "workspace/ui/settingswindow/WorkspaceAppearance.h"
#include "workspace/ui/settingswindow/WorkspaceSettingsWindow.h"

namespace sorvane::workspace {

namespace {

class SettingsWindowHandle final : public WorkspaceSettingsWindowHandle {
public:
    SettingsWindowHandle(const std::shared_ptr<WorkspaceState>& state, Gtk::Application& application)
        : window_(state, std::make_shared<ui::WorkspaceAppearance>())
    {
        // Puts the window among those the application's get_windows() lists.
        application.add_window(window_);
    }
    void present() override { window_.present(); }
    void close() override { window_.hide(); }
    Gtk::Window& window() override { return window_; }

private:
    ui::WorkspaceSettingsWindow window_;
};

}  // namespace

std::unique_ptr<WorkspaceSettingsWindowHandle> makeWorkspaceSettingsWindow(
    const std::shared_ptr<WorkspaceState>& state, Gtk::Application& application)
{
    return std::make_unique<SettingsWindowHandle>(state, application);
}

}  // namespace sorvane::workspace
