/*
 * Connects the general settings controls to the model in both directions. A user's change goes
 * from the control's handler to a model setter, and the model's changed() signal leads back to
 * refresh(), which sets the controls from the model. While refresh() runs, refreshing_ makes the
 * handlers return, so showing a value does not write it back. The drop-downs work by position,
 * with languageTags_ and autoSaveValues_ holding the value behind each entry.
 */
#include "settings/ui/GeneralSettingsView.h"

#include "platform/l10n/Localization.h"
#include "settings/core/GeneralPaneOptions.h"
#include "settings/core/SettingsModel.h"

#include <gtkmm/image.h>
#include <gtkmm/stringlist.h>

#include <algorithm>

namespace sorvane::settings::ui {
namespace {

// Gives the position of the value, or GTK's invalid position when it is missing, which leaves a
// drop-down with nothing selected. In {0, 5, 10} the value 5 gives 1 and 7 gives the invalid
// position.
template <typename T>
guint indexOf(const std::vector<T>& values, const T& value)
{
    auto found = std::find(values.begin(), values.end(), value);
    return found == values.end() ? GTK_INVALID_LIST_POSITION : static_cast<guint>(found - values.begin());
}

}  // namespace

GeneralSettingsView::GeneralSettingsView(const SettingsPaneEnvironment& environment) : env_(environment)
{
    // Language.
    std::vector<Glib::ustring> names;
    // Tags and names are filled in the same pass, so entry i of the drop-down stands for
    // languageTags_[i]. Adding or sorting one list alone would store the wrong language.
    for (const auto& option : languageOptions(env_.availableLanguages)) {
        languageTags_.push_back(option.tag);
        names.push_back(option.name);
    }
    language_.set_model(Gtk::StringList::create(names));
    auto& languageSection = addSection(
        SV_L10N("Language", "General settings section"),
        SV_L10N("Quit and reopen Sorvane to apply language changes. This setting only affects the app, not Glimpsa "
                "previews.",
                "General settings footer"));
    languageSection.addRow(makeLabelledRow(SV_L10N("Language", "General settings picker"), {}, language_));
    language_.property_selected().signal_changed().connect([this] {
        const auto index = language_.get_selected();
        // The bounds check also covers an empty selection, because GTK's invalid position is the
        // largest guint and so lies beyond the list.
        if (refreshing_ || index >= languageTags_.size()) return;
        env_.model.setAppLanguage(languageTags_[index]);
    });

    // Windows.
    auto& windows = addSection(SV_L10N("Windows", "General settings section"));
    // The order matters: the position of a text decides which setter the handler below calls and
    // which model value refresh() shows in that switch.
    const std::array<std::pair<std::string, std::string>, 3> switchTexts = {{
        {SV_L10N("Always on Top", "General settings switch"),
         SV_L10N("Keeps every Sorvane window in front of other apps, including windows you open later. A window in "
                 "full screen is left alone until it comes back out.",
                 "General settings switch description")},
        {SV_L10N("Open Markdown links in new windows", "General settings switch"),
         SV_L10N("Clicking a link to another Markdown file opens it in a separate window. Turn this off to open it in "
                 "the current window.",
                 "General settings switch description")},
        {SV_L10N("Open documents in tabs", "General settings switch"),
         SV_L10N("A file opened from Files joins the front window as a tab instead of getting one of its own \u2014 "
                 "Open in New Window still opens a window.",
                 "General settings switch description")},
    }};
    for (std::size_t i = 0; i < switches_.size(); ++i) {
        windows.addRow(makeLabelledRow(switchTexts[i].first, switchTexts[i].second, switches_[i]));
        // The index is captured by value, since the loop variable is gone when a switch is used.
        switches_[i].property_active().signal_changed().connect([this, i] {
            if (refreshing_) return;
            const bool on = switches_[i].get_active();
            if (i == 0) env_.model.setAlwaysOnTop(on);
            if (i == 1) env_.model.setOpensMarkdownLinksInNewWindows(on);
            if (i == 2) env_.model.setOpensDocumentsInTabs(on);
        });
    }

    // Saving.
    std::vector<Glib::ustring> autoSaveTexts;
    // The minutes and their texts share positions, in the same way as the language lists.
    for (const auto& option : autoSaveOptions()) {
        autoSaveValues_.push_back(option.minutes);
        autoSaveTexts.push_back(option.text);
    }
    autoSave_.set_model(Gtk::StringList::create(autoSaveTexts));
    auto& saving = addSection(SV_L10N("Saving", "General settings section"),
                              SV_L10N("Automatic saving runs while a document has unsaved edits.",
                                      "General settings footer"));
    saving.addRow(makeLabelledRow(SV_L10N("Automatic saving", "General settings row"),
                                  SV_L10N("Save edited documents periodically.", "General settings row description"),
                                  autoSave_));
    autoSave_.property_selected().signal_changed().connect([this] {
        const auto index = autoSave_.get_selected();
        if (refreshing_ || index >= autoSaveValues_.size()) return;
        env_.model.setAutoSaveIntervalMinutes(autoSaveValues_[index]);
    });

    // External apps and tools.
    auto& apps = addSection(
        SV_L10N("External apps & tools", "General settings section"),
        SV_L10N("The app the Open button in the document toolbar uses first. Its menu still offers every other "
                "installed app.",
                "General settings footer") +
            "\n\n" +
            SV_L10N("Adds xqv, velmora, and sorvane to your PATH. Run it again after updating the app to refresh the "
                    "commands.",
                    "General settings footer"));
    noApps_.set_text(SV_L10N("No apps available", "General settings open target"));
    noApps_.add_css_class("dim-label");
    openTarget_.set_popover(openTargetPopover_);
    // The row holds both the menu button and the "no apps" label; rebuildOpenTargets() shows one
    // of the two.
    openTargetRow_.append(openTarget_);
    openTargetRow_.append(noApps_);
    apps.addRow(makeLabelledRow(SV_L10N("Open documents in", "General settings picker"), {}, openTargetRow_));
    install_.set_label(SV_L10N("Install\u2026", "General settings button"));
    // Without an installer callback in the environment the click does nothing.
    install_.signal_clicked().connect([this] {
        if (env_.installCommandLineTool) env_.installCommandLineTool();
    });
    apps.addRow(makeLabelledRow(SV_L10N("Command line tools", "General settings row"), {}, install_));

    // App links.
    auto& links = addSection(
        SV_L10N("App links", "General settings section"),
        SV_L10N("Ask again before opening custom app links. Approvals are saved per URL scheme and shared with Glimpsa.",
                "General settings footer"));
    resetApprovals_.set_label(SV_L10N("Reset App Link Approvals", "General settings button"));
    resetApprovals_.set_halign(Gtk::Align::START);
    resetApprovals_.set_margin(8);
    resetApprovals_.signal_clicked().connect([this] { resetAppLinkApprovals(env_.shared.get()); });
    links.addRow(resetApprovals_);

    // A new target list rebuilds the menu before refresh() looks up the current title. Other
    // changes skip the rebuild, but each of them updates all the controls.
    modelConnection_ = env_.model.changed().connect([this](SettingsProperty property) {
        if (property == SettingsProperty::openTargets) rebuildOpenTargets();
        refresh();
    });
    // Whenever the pane is mapped it has the model reload its values and its targets. The
    // refresh() at the end updates the controls even if neither call reports a change.
    signal_map().connect([this] {
        env_.model.reloadFromDefaults();
        env_.model.refreshOpenTargets();
        refresh();
    });
    // changed() reports later changes, not the present state, so the first fill is done by hand.
    rebuildOpenTargets();
    refresh();
}

// The slot holds a bare this, so it must not stay connected once the view is gone.
GeneralSettingsView::~GeneralSettingsView() { modelConnection_.disconnect(); }

// Replaces the whole content of the popover with one heading and a set of buttons per group. With
// no targets the menu button gives way to the label, and the popover gets an empty list.
void GeneralSettingsView::rebuildOpenTargets()
{
    const auto& targets = env_.model.openTargets();
    openTarget_.set_visible(!targets.empty());
    noApps_.set_visible(targets.empty());
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    list->set_margin(6);
    for (const auto& group : openTargetGroups(targets)) {
        auto* header = Gtk::make_managed<Gtk::Label>(group.title);
        header->set_xalign(0);
        header->add_css_class("dim-label");
        header->add_css_class("heading");
        header->set_margin_top(4);
        list->append(*header);
        for (const auto& choice : group.choices) {
            auto* button = Gtk::make_managed<Gtk::Button>();
            button->set_has_frame(false);
            auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
            auto* icon = Gtk::make_managed<Gtk::Image>();
            icon->set_from_icon_name(choice.iconName);
            icon->set_pixel_size(16);
            content->append(*icon);
            content->append(*Gtk::make_managed<Gtk::Label>(choice.title));
            button->set_child(*content);
            // The id is copied into the handler because the groups exist only for the length of
            // this loop, while the button stays in the popover.
            button->signal_clicked().connect([this, id = choice.id] {
                // Closed first, because the model's change signal can lead back into this view
                // while the setter is still running.
                openTargetPopover_.popdown();
                env_.model.setOpenTargetID(id);
            });
            list->append(*button);
        }
    }
    openTargetPopover_.set_child(*list);
}

// Copies the model's values into the controls and does not write to the model. A stored value that
// has no entry in its list shows as no selection and stays as it is in the model, since the
// handlers are held off.
void GeneralSettingsView::refresh()
{
    refreshing_ = true;
    auto& model = env_.model;
    language_.set_selected(indexOf(languageTags_, model.appLanguage()));
    switches_[0].set_active(model.isAlwaysOnTop());
    switches_[1].set_active(model.opensMarkdownLinksInNewWindows());
    switches_[2].set_active(model.opensDocumentsInTabs());
    autoSave_.set_selected(indexOf(autoSaveValues_, model.autoSaveIntervalMinutes()));
    // Stays empty when the stored id matches none of the current targets, which leaves the button
    // without a title.
    std::string current;
    for (const auto& choice : model.openTargets())
        if (choice.id == model.openTargetID()) current = choice.title;
    openTarget_.set_label(current);
    // Lowered last, after all the setters above have sent their signals; from here on a change
    // counts as the user's.
    refreshing_ = false;
}

}  // namespace sorvane::settings::ui
