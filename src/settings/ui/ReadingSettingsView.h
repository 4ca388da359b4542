#pragma once

#include "settings/ui/FormSection.h"
#include "settings/ui/SettingsControls.h"
#include "settings/ui/SettingsPaneEnvironment.h"

#include <gtkmm/dropdown.h>
#include <gtkmm/switch.h>

namespace sorvane::settings::ui {

/// The key of the outline's pointer-following switch, in the application's
/// own defaults (false when absent).
inline constexpr std::string_view kOutlineFollowsPointerKey = "Sorvane.outlineFollowsPointer";

/// The Reading pane: text size, content width, text alignment, strict line
/// breaks and the outline's pointer following. Re-reads the model each time
/// it is shown.
class ReadingSettingsView : public Form {
public:
    explicit ReadingSettingsView(const SettingsPaneEnvironment& environment);
    ~ReadingSettingsView() override;

    TextSizePicker& textSizePicker() { return textSize_; }
    Gtk::DropDown& contentWidthPicker() { return contentWidth_; }
    Gtk::DropDown& alignmentPicker() { return alignment_; }
    Gtk::Switch& strictLineBreaksSwitch() { return strict_; }
    Gtk::Switch& outlineSwitch() { return outline_; }

private:
    void refresh();

    SettingsPaneEnvironment env_;
    TextSizePicker textSize_;
    Gtk::DropDown contentWidth_;
    Gtk::DropDown alignment_;
    Gtk::Switch strict_;
    Gtk::Switch outline_;
    bool refreshing_ = false;
    sigc::connection modelConnection_;
};

}  // namespace sorvane::settings::ui
