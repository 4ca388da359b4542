#pragma once

#include "settings/ui/FormSection.h"
#include "settings/ui/SettingsPaneEnvironment.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

namespace sorvane::settings::ui {

/// The About pane: icon, name and version, "Check for Updates" (whose answer
/// shows in a dialog), the project link (hidden while no project address is
/// set) and the update switches with the date of the last check. Showing the
/// pane re-reads the model and starts no check.
class AboutSettingsView : public Form {
public:
    explicit AboutSettingsView(const SettingsPaneEnvironment& environment);
    ~AboutSettingsView() override;

    Gtk::Label& versionLine() { return version_; }
    Gtk::Button& checkButton() { return check_; }
    Gtk::Button& projectLink() { return project_; }
    Gtk::Switch& checksSwitch() { return checks_; }
    Gtk::Switch& downloadsSwitch() { return downloads_; }
    Gtk::Label& lastChecked() { return lastChecked_; }

private:
    void refresh();
    void checkForUpdates();

    SettingsPaneEnvironment env_;
    Gtk::Label version_;
    Gtk::Button check_;
    Gtk::Button project_;
    FormSection* linkSection_ = nullptr;
    Gtk::Switch checks_;
    Gtk::Switch downloads_;
    Gtk::Label lastChecked_;
    bool refreshing_ = false;
    sigc::connection modelConnection_;
};

}  // namespace sorvane::settings::ui
