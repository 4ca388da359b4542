/*
 * Runs the theme customiser as a window that manages its own lifetime. presentCustomizeTheme()
 * asks the registry first, so a window that already has a sheet gets no second one; otherwise it
 * creates, registers and shows a new sheet. Cancel, Escape, Done and the parent's hiding all end
 * in set_visible(false), and the hide handler then schedules the deletion. Done differs by one
 * step: it commits the view's draft before hiding.
 */
#include "settings/ui/CustomizeThemeSheet.h"

#include "platform/appearance/GtkAppearance.h"
#include "platform/l10n/Localization.h"
#include "settings/ui/SettingsStyle.h"
#include "settings/ui/SheetRegistry.h"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/image.h>

namespace sorvane::settings::ui {
namespace {

bool sheetIsDark() { return platform::gtkAppearanceIsDark(); }

// The button shows an icon alone, so the title is given as both tooltip and accessible label.
void setUpRoundButton(Gtk::Button& button, const char* icon, const std::string& title, bool prominent)
{
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon);
    button.set_child(*image);
    button.add_css_class("sheet-round-button");
    button.add_css_class(prominent ? "sheet-done" : "sheet-cancel");
    button.set_has_frame(false);
    button.set_tooltip_text(title);
    setAccessibleLabel(button, title);
}

}  // namespace

CustomizeThemeSheet::CustomizeThemeSheet(Gtk::Window& parent, SettingsModel& model, SettingsHost* host)
    : view_(model, host, sheetIsDark())
{
    installSettingsStyle();
    set_title(SV_L10N("Customize Theme", "Theme customiser title"));
    set_transient_for(parent);
    set_modal(true);
    set_default_size(660, 760);
    set_resizable(false);
    // Closing through the window manager hides the sheet instead of destroying it, so it takes the
    // same path through the hide handler as Cancel.
    set_hide_on_close(true);

    title_.set_text(SV_L10N("Customize Theme", "Theme customiser title"));
    title_.add_css_class("sheet-title");
    setUpRoundButton(cancel_, "window-close-symbolic", SV_L10N("Cancel", "Theme customiser button"), false);
    setUpRoundButton(done_, "object-select-symbolic", SV_L10N("Done", "Theme customiser button"), true);
    cancel_.signal_clicked().connect([this] { cancel(); });
    done_.signal_clicked().connect([this] { done(); });
    header_.set_start_widget(cancel_);
    header_.set_center_widget(title_);
    header_.set_end_widget(done_);
    header_.set_margin_start(18);
    header_.set_margin_end(18);
    header_.set_margin_top(16);
    view_.setHeader(header_);
    set_child(view_);

    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the sheet sees Escape before the focused control inside it does.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) { return key == GDK_KEY_Escape && handleEscape(); }, false);
    add_controller(keys);

    // The sample shows the colours of the scheme the sheet is drawn in, also
    // when the application turns light or dark while the sheet is open.
    colorScheme_ = platform::watchGtkAppearance([this] { followColorScheme(); });

    // A sheet belongs to its window: it goes when the window goes.
    parent.signal_hide().connect(sigc::mem_fun(*this, &CustomizeThemeSheet::cancel));

    // Hidden for good: leave the registry (it listens itself) and go.
    signal_hide().connect([this] {
        colorScheme_.disconnect();
        // Deleting at once would destroy the window while its hide signal is still being
        // delivered, so the deletion waits for the main loop to go idle.
        Glib::signal_idle().connect_once([this] { delete this; });
    });
}

void CustomizeThemeSheet::followColorScheme() { view_.setSheetIsDark(sheetIsDark()); }

bool CustomizeThemeSheet::handleEscape()
{
    if (!is_visible() || !is_active()) return false;
    cancel();
    return true;
}

void CustomizeThemeSheet::cancel() { set_visible(false); }

void CustomizeThemeSheet::done()
{
    view_.commit();
    set_visible(false);
}

void presentCustomizeTheme(Gtk::Window& window, SettingsModel& model, SettingsHost* host)
{
    auto& registry = SheetRegistry::shared();
    if (auto* open = registry.sheet(window)) {
        if (registry.kind(window) == CustomizeThemeSheet::kSheetKind) open->present();
        return;
    }
    if (!window.get_child()) return;
    // Nothing here frees the sheet: it deletes itself after hiding, so the pointer must not be
    // kept past that.
    auto* sheet = new CustomizeThemeSheet(window, model, host);
    registry.add(window, *sheet, CustomizeThemeSheet::kSheetKind);
    sheet->present();
}

}  // namespace sorvane::settings::ui
