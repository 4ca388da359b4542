#pragma once

#include "settings/ui/FormSection.h"
#include "settings/ui/SettingsPaneEnvironment.h"

#include <gtkmm/switch.h>

namespace sorvane::settings::ui {

/// The Privacy pane: the crash-report and usage switches, each with what it
/// sends. Showing the pane re-reads the model, which starts nothing.
class PrivacySettingsView : public Form {
public:
    explicit PrivacySettingsView(const SettingsPaneEnvironment& environment);
    ~PrivacySettingsView() override;

    Gtk::Switch& crashReportsSwitch() { return crash_; }
    Gtk::Switch& usageSwitch() { return usage_; }

private:
    void refresh();

    SettingsPaneEnvironment env_;
    Gtk::Switch crash_;
    Gtk::Switch usage_;
    bool refreshing_ = false;
    sigc::connection modelConnection_;
};

}  // namespace sorvane::settings::ui
