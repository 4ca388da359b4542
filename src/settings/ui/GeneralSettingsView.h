#pragma once

#include "settings/ui/FormSection.h"
#include "settings/ui/SettingsPaneEnvironment.h"

#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/switch.h>

#include <array>

namespace sorvane::settings::ui {

/// The General pane: language, window behaviour, automatic saving, the
/// default open target, the command-line tools and app-link approvals. Each
/// time it is shown it re-reads the model and the installed applications.
class GeneralSettingsView : public Form {
public:
    explicit GeneralSettingsView(const SettingsPaneEnvironment& environment);
    ~GeneralSettingsView() override;

    Gtk::DropDown& languagePicker() { return language_; }
    Gtk::DropDown& autoSavePicker() { return autoSave_; }
    Gtk::Switch& windowSwitch(int index) { return switches_[static_cast<std::size_t>(index)]; }
    Gtk::MenuButton& openTargetPicker() { return openTarget_; }
    Gtk::Label& noAppsLabel() { return noApps_; }
    Gtk::Button& resetApprovalsButton() { return resetApprovals_; }

private:
    void refresh();
    void rebuildOpenTargets();

    SettingsPaneEnvironment env_;
    std::vector<std::string> languageTags_;
    std::vector<std::int64_t> autoSaveValues_;
    Gtk::DropDown language_;
    std::array<Gtk::Switch, 3> switches_;
    Gtk::DropDown autoSave_;
    Gtk::Box openTargetRow_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::MenuButton openTarget_;
    Gtk::Popover openTargetPopover_;
    Gtk::Label noApps_;
    Gtk::Button install_;
    Gtk::Button resetApprovals_;
    bool refreshing_ = false;
    sigc::connection modelConnection_;
};

}  // namespace sorvane::settings::ui
