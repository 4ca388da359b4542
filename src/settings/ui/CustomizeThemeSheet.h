#pragma once

#include "platform/appearance/GtkAppearance.h"
#include "settings/ui/CustomizeThemeView.h"

#include <gtkmm/button.h>
#include <gtkmm/centerbox.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

namespace sorvane::settings::ui {

/// The theme customiser as a sheet: a modal window transient for its parent,
/// 660 x 760, with Cancel (cross) and Done (check mark) over the sample.
/// Done commits the draft and closes; Cancel, and Escape while the sheet is
/// the active window, close it without writing anything, as does hiding the
/// parent. The sheet deletes itself once hidden. Main thread.
class CustomizeThemeSheet : public Gtk::Window {
public:
    static constexpr const char* kSheetKind = "customizeTheme";

    CustomizeThemeSheet(Gtk::Window& parent, SettingsModel& model, SettingsHost* host);

    CustomizeThemeView& view() { return view_; }
    Gtk::Button& cancelButton() { return cancel_; }
    Gtk::Button& doneButton() { return done_; }

    /// Escape: closes the sheet and answers true only while the sheet is the
    /// active window; otherwise the key goes on.
    bool handleEscape();
    void cancel();
    void done();

private:
    void followColorScheme();

    CustomizeThemeView view_;
    Gtk::CenterBox header_;
    Gtk::Label title_;
    Gtk::Button cancel_;
    Gtk::Button done_;
    platform::GtkAppearanceWatch colorScheme_;
};

/// Opens the customiser on `window`, or brings forward the one already open
/// there (its draft untouched). Does nothing when `window` shows another
/// sheet or has no content. Main thread.
void presentCustomizeTheme(Gtk::Window& window, SettingsModel& model, SettingsHost* host);

}  // namespace sorvane::settings::ui
