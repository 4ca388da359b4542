#pragma once

#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/settingswindow/SettingsPaneFactories.h"
#include "workspace/ui/settingswindow/WorkspaceAppearance.h"

#include <gtkmm/box.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/listbox.h>
#include <gtkmm/paned.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/window.h>

#include <map>
#include <memory>
#include <optional>

namespace sorvane::workspace::ui {

/// The workspace's settings window "设置": the pane list (filtered by the
/// search entry of its header bar through the state's `settingsQuery`) beside
/// the pane the state's `settingsPane` names. Selecting a row writes
/// `settingsPane`; a change of `settingsPane` to another pane destroys the
/// shown pane and builds the new one through its factory, so the local state
/// of the pane left goes with it. Closing hides the window; the next
/// present() shows the same window. Made once by the application and kept.
/// Main thread.
class WorkspaceSettingsWindow : public Gtk::Window {
public:
    /// The seven standard panes, the general one over `appearance`.
    WorkspaceSettingsWindow(std::shared_ptr<WorkspaceState> state, std::shared_ptr<WorkspaceAppearance> appearance);
    /// Panes from `factories`; a pane without one shows nothing.
    WorkspaceSettingsWindow(std::shared_ptr<WorkspaceState> state, std::shared_ptr<WorkspaceAppearance> appearance,
                            SettingsPaneFactories factories);
    ~WorkspaceSettingsWindow() override;

    /// Shows the window and brings it forward; the first time, sizes it to
    /// fit the monitor's work area and centres it there. Hides
    /// Gtk::Window::present, so call it on this class.
    void present();

    /// The parts tests look at.
    Gtk::SearchEntry& searchEntry() { return search_; }
    Gtk::ListBox& paneList() { return list_; }
    Gtk::Paned& split() { return split_; }
    /// The panes listed now, in order.
    std::vector<WorkspaceSettingsPane> listedPanes() const;
    /// The pane widget shown now; null before the first build.
    Gtk::Widget* shownPaneWidget() const { return shownWidget_; }
    std::optional<WorkspaceSettingsPane> shownPane() const { return shownPane_; }

private:
    void rebuildList();
    void highlightSelection();
    void showSelectedPane();
    void fitContentOnFirstFrame(int width, int height);

    std::shared_ptr<WorkspaceState> state_;
    std::shared_ptr<WorkspaceAppearance> appearance_;
    SettingsPaneFactories factories_;
    bool hasShown_ = false;

    Gtk::HeaderBar header_;
    Gtk::SearchEntry search_;
    Gtk::Paned split_{Gtk::Orientation::HORIZONTAL};
    Gtk::Box navigation_{Gtk::Orientation::VERTICAL, 4};
    Gtk::ListBox list_;
    Gtk::ScrolledWindow contentScroll_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 0};
    std::map<Gtk::ListBoxRow*, WorkspaceSettingsPane> rows_;
    Gtk::Widget* shownWidget_ = nullptr;
    std::optional<WorkspaceSettingsPane> shownPane_;
    std::vector<sigc::connection> connections_;
};

}  // namespace sorvane::workspace::ui
