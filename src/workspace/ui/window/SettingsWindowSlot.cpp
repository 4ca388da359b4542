#include "workspace/ui/window/SettingsWindowSlot.h"

#include <gtkmm/label.h>

namespace sorvane::workspace {

namespace {

// Until the settings window arrives: a window titled "设置" naming its pane.
class PlaceholderSettingsWindow final : public WorkspaceSettingsWindowHandle {
public:
    PlaceholderSettingsWindow(const std::shared_ptr<WorkspaceState>& state, Gtk::Application& application)
        : state_(state)
    {
        window_.set_title("设置");
        window_.set_default_size(1060, 820);
        window_.set_hide_on_close(true);
        window_.set_child(label_);
        application.add_window(window_);
    }
    void present() override
    {
        if (auto state = state_.lock()) label_.set_text(std::string(rawValue(state->settingsPane.get())));
        window_.present();
    }
    void close() override { window_.hide(); }
    Gtk::Window& window() override { return window_; }

private:
    std::weak_ptr<WorkspaceState> state_;
    Gtk::Window window_;
    Gtk::Label label_;
};

}  // namespace

std::unique_ptr<WorkspaceSettingsWindowHandle> makeWorkspaceSettingsWindow(
    const std::shared_ptr<WorkspaceState>& state, Gtk::Application& application)
{
    return std::make_unique<PlaceholderSettingsWindow>(state, application);
}

}  // namespace sorvane::workspace
