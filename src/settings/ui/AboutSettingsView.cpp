/*
 * Builds the About pane and keeps it in step with the settings model. The constructor lays out the
 * rows and connects the signals; from then on refresh copies the model into the widgets, and the
 * switches write the user's changes back to the model. The refreshing_ flag separates the two
 * directions. The update button goes to the updater directly and shows its answer in a dialog that
 * manages its own lifetime.
 */
#include "settings/ui/AboutSettingsView.h"

#include "app/core/ApplicationInfo.h"
#include "platform/l10n/Localization.h"
#include "platform/paths/ApplicationID.h"
#include "settings/core/AboutTexts.h"
#include "settings/core/SettingsModel.h"
#include "settings/core/Updater.h"

#include <glibmm/main.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/image.h>
#include <gtkmm/messagedialog.h>

namespace sorvane::settings::ui {

AboutSettingsView::AboutSettingsView(const SettingsPaneEnvironment& environment) : env_(environment)
{
    auto& identity = addSection();
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 16);
    header->set_margin(8);
    header->set_margin_start(12);
    const std::string iconName(platform::kApplicationID);
    // Without this test, a theme that lacks the icon would show a placeholder for a missing image.
    if (Gtk::IconTheme::get_for_display(Gdk::Display::get_default())->has_icon(iconName)) {
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name(iconName);
        icon->set_pixel_size(64);
        header->append(*icon);
    }
    auto* names = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    names->set_valign(Gtk::Align::CENTER);
    auto* name = Gtk::make_managed<Gtk::Label>(SV_L10N("Sorvane", "Application name"));
    name->add_css_class("title-1");
    name->set_xalign(0);
    version_.set_text(aboutVersionLine(env_.version, env_.build));
    version_.add_css_class("dim-label");
    version_.set_selectable(true);
    version_.set_xalign(0);
    names->append(*name);
    names->append(version_);
    header->append(*names);
    identity.addRow(*header);
    check_.set_label(SV_L10N("Check for Updates", "About settings button"));
    check_.set_halign(Gtk::Align::START);
    check_.set_margin(8);
    check_.signal_clicked().connect([this] { checkForUpdates(); });
    identity.addRow(check_);

    // The link only where a project address is set, and only as https.
    auto& link = addSection();
    project_.set_label(SV_L10N("GitHub Project", "About settings link"));
    project_.set_has_frame(false);
    project_.add_css_class("link");
    project_.set_halign(Gtk::Align::START);
    project_.set_margin(4);
    // The address is looked up again at each click instead of being kept from the last refresh.
    // Outside a window the cast gives null, and the page opens without a parent.
    project_.signal_clicked().connect([this] {
        if (!env_.standard) return;
        if (auto address = app::projectAddress(*env_.standard)) {
            auto* window = dynamic_cast<Gtk::Window*>(get_root());
            gtk_show_uri(window ? window->gobj() : nullptr, address->c_str(), GDK_CURRENT_TIME);
        }
    });
    link.addRow(project_);
    // refresh uses this pointer unchecked, so it must be set before the first call to refresh
    // below.
    linkSection_ = &link;

    auto& updates = addSection(
        {}, SV_L10N("Downloaded updates install the next time you quit Sorvane.", "About settings footer"));
    updates.addRow(makeLabelledRow(SV_L10N("Automatically check for updates", "About settings switch"), {}, checks_));
    updates.addRow(
        makeLabelledRow(SV_L10N("Automatically download updates", "About settings switch"), {}, downloads_));
    lastChecked_.add_css_class("dim-label");
    updates.addRow(makeLabelledRow(SV_L10N("Last checked", "About settings row"), {}, lastChecked_));
    // set_active in refresh also fires this signal. The guard keeps such a change from being
    // written back to the model as if the user had made it.
    checks_.property_active().signal_changed().connect([this] {
        if (refreshing_) return;
        env_.model.setChecksForUpdatesAutomatically(checks_.get_active());
        downloads_.set_sensitive(checks_.get_active());
    });
    downloads_.property_active().signal_changed().connect([this] {
        if (!refreshing_) env_.model.setDownloadsUpdatesAutomatically(downloads_.get_active());
    });

    modelConnection_ = env_.model.changed().connect([this](SettingsProperty) { refresh(); });
    // The defaults may have changed while the pane was hidden. The direct refresh means the
    // widgets are updated even if the reload reports no change.
    signal_map().connect([this] {
        env_.model.reloadFromDefaults();
        refresh();
    });
    refresh();
}

// The model's signal would otherwise go on calling a handler that holds a dead pane.
AboutSettingsView::~AboutSettingsView() { modelConnection_.disconnect(); }

void AboutSettingsView::refresh()
{
    refreshing_ = true;
    auto& model = env_.model;
    checks_.set_active(model.checksForUpdatesAutomatically());
    downloads_.set_active(model.downloadsUpdatesAutomatically());
    // Turning checks off only greys out the download switch; its stored value stays and remains
    // visible.
    downloads_.set_sensitive(model.checksForUpdatesAutomatically());
    lastChecked_.set_text(lastCheckedText(model.lastUpdateCheckDate()));
    const bool hasAddress = env_.standard && app::projectAddress(*env_.standard).has_value();
    linkSection_->set_visible(hasAddress);
    refreshing_ = false;
}

void AboutSettingsView::checkForUpdates()
{
    // Without an updater the click does nothing and no dialog appears.
    if (!env_.updater) return;
    const auto answer = env_.updater->checkForUpdates();
    std::string text;
    if (const auto* check = std::get_if<UpdateCheck>(&answer)) {
        text = SV_L10N("New versions of Sorvane are published at %@.", "Update check answer");
        // The page goes in after translation, so a translator can place the two-character mark
        // anywhere in the sentence. A text without the mark is shown as it is.
        if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, check->source);
    } else {
        text = message(std::get<UpdateCheckError>(answer));
    }
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    // No widget or member owns the dialog; it lives until its response handler has it deleted.
    // That handler captures only the dialog, so it still works if the pane is gone by then.
    auto* dialog = new Gtk::MessageDialog(SV_L10N("Check for Updates", "Update check dialog title"), false,
                                          Gtk::MessageType::INFO, Gtk::ButtonsType::OK, true);
    dialog->set_secondary_text(text);
    if (window) dialog->set_transient_for(*window);
    // Closing the window must hide it and not destroy it, since the handler below still uses the
    // object and deletes it.
    dialog->set_hide_on_close(true);
    dialog->signal_response().connect([dialog](int) {
        dialog->set_visible(false);
        // Deleting at once would destroy the dialog while it is still emitting its own signal, so
        // this waits for the main loop to be idle.
        Glib::signal_idle().connect_once([dialog] { delete dialog; });
    });
    dialog->present();
}

}  // namespace sorvane::settings::ui
