#pragma once

#include "settings/core/SettingsNavigationHistory.h"
#include "settings/core/SettingsPane.h"
#include "settings/ui/SettingsPaneEnvironment.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/stack.h>
#include <gtkmm/window.h>

#include <array>

namespace sorvane::settings::ui {

/// The settings window: a 190 px sidebar of the five panes beside the
/// selected pane, the window title naming it, and back and forward buttons
/// that walk the panes in the order they were visited. It starts at General
/// and at the normal level; closing only hides it, so showing it again shows
/// the same pane. Its size is kept under "SorvaneSettingsWindowFrame". Panes
/// are built when first shown. Main thread.
class SettingsWindow : public Gtk::Window {
public:
    static constexpr std::string_view kFrameKey = "SorvaneSettingsWindowFrame";
    static constexpr std::string_view kAlwaysOnTopKey = "Sorvane.alwaysOnTop";

    explicit SettingsWindow(const SettingsPaneEnvironment& environment);

    /// Keeps the window above other windows (one level above the floating
    /// document windows) while "Sorvane.alwaysOnTop" reads true; otherwise
    /// the normal level.
    void applyAlwaysOnTopLevel();

    SettingsPane selectedPane() const { return selected_; }
    const SettingsNavigationHistory& navigationHistory() const { return history_; }
    /// Selects `pane` in the sidebar as the user would.
    void selectInSidebar(SettingsPane pane);
    Gtk::Button& backButton() { return back_; }
    Gtk::Button& forwardButton() { return forward_; }
    Gtk::ListBox& sidebar() { return sidebar_; }
    Gtk::ScrolledWindow& sidebarScroller() { return sidebarScroller_; }
    /// The pane's view, built on demand.
    Gtk::Widget& paneView(SettingsPane pane);

private:
    void paneChanged(SettingsPane pane, bool record);
    void goBackOrForward(bool forward);
    void showPane(SettingsPane pane);
    void updateBackForwardButtons();
    void storeFrame();

    SettingsPaneEnvironment env_;
    SettingsNavigationHistory history_;
    SettingsPane selected_ = SettingsPane::general;
    Gtk::HeaderBar header_;
    Gtk::Box navigation_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::Button back_;
    Gtk::Button forward_;
    Gtk::Box content_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::ScrolledWindow sidebarScroller_;
    Gtk::ListBox sidebar_;
    Gtk::Separator separator_{Gtk::Orientation::VERTICAL};
    Gtk::Stack stack_;
    std::array<Gtk::Widget*, 5> panes_{};
    sigc::connection rowSelected_;
};

}  // namespace sorvane::settings::ui
