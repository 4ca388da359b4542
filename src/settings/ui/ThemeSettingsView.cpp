/*
 * Builds the pane with the appearance choices, the preset gallery and the button for the
 * customiser, all acting on the shared model. Clicks on a choice change the model and not the
 * widgets. The model's change signal then leads to refresh(), which sets the tiles, buttons, note
 * and theme line from the model's current values. Showing the pane also reloads the model from the
 * stored settings.
 */
#include "settings/ui/ThemeSettingsView.h"

#include "platform/l10n/Localization.h"
#include "settings/core/SettingsModel.h"
#include "settings/core/ThemeAppearance.h"
#include "settings/ui/CustomizeThemeSheet.h"
#include "settings/ui/SettingsStyle.h"

#include <gtkmm/label.h>

namespace sorvane::settings::ui {
namespace {

// choices_ and tiles_ are filled in this order, but their accessors index by the enum's value, so
// the order here must match the values of AppearanceMode.
constexpr std::array<preview::AppearanceMode, 3> kModes = {
    preview::AppearanceMode::automatic, preview::AppearanceMode::light, preview::AppearanceMode::dark};

// The application's active window, else the one holding `widget`.
Gtk::Window* customiserWindow(Gtk::Widget& widget)
{
    for (auto* window : Gtk::Window::list_toplevels())
        if (window->is_visible() && window->is_active()) return window;
    // Null when the widget is in no window, which the caller has to check.
    return dynamic_cast<Gtk::Window*>(widget.get_root());
}

}  // namespace

ThemeSettingsView::ThemeSettingsView(const SettingsPaneEnvironment& environment)
    : env_(environment), gallery_(10, 0, environment.model)
{
    auto& appearance = addSection();
    appearanceSection_ = &appearance;
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 16);
    row->set_margin(12);
    row->set_margin_top(4);
    row->set_margin_bottom(4);
    auto* label = Gtk::make_managed<Gtk::Label>(SV_L10N("Appearance", "Theme settings row"));
    label->set_valign(Gtk::Align::START);
    label->set_margin_top(8);
    label->set_hexpand(true);
    label->set_xalign(0);
    row->append(*label);
    auto* tiles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 16);
    for (std::size_t i = 0; i < kModes.size(); ++i) {
        const auto mode = kModes[i];
        auto* tile = Gtk::make_managed<AppearanceOptionView>(appearanceTitle(mode), mode);
        tiles_[i] = tile;
        choices_[i].set_child(*tile);
        choices_[i].set_has_frame(false);
        setAccessibleLabel(choices_[i], appearanceTitle(mode));
        // The tile is not marked here; that waits for the model's report, so a click and a change
        // made elsewhere take the same path.
        choices_[i].signal_clicked().connect([this, mode] { env_.model.setAppearance(mode); });
        tiles->append(choices_[i]);
    }
    row->append(*tiles);
    appearance.addRow(*row);

    auto& themes = addSection(SV_L10N("Themes", "Theme settings section"));
    gallery_.set_margin(12);
    gallery_.set_margin_top(4);
    gallery_.set_margin_bottom(4);
    themes.addRow(gallery_);
    currentTheme_.set_xalign(0);
    currentTheme_.add_css_class("dim-label");
    auto* explanation = Gtk::make_managed<Gtk::Label>(
        SV_L10N("Each theme remembers its colors, font and layout. Original also remembers your appearance choice. "
                "Reset restores the selected theme\u2019s defaults.",
                "Theme settings footer"));
    explanation->set_xalign(0);
    explanation->set_wrap(true);
    explanation->add_css_class("dim-label");
    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    footer->set_margin_top(6);
    footer->append(currentTheme_);
    footer->append(*explanation);
    themes.append(*footer);

    auto& customizer = addSection(
        {}, SV_L10N("Customize the selected theme\u2019s font, spacing and colors. Reset restores that theme\u2019s "
                    "defaults; global Reading preferences stay unchanged.",
                    "Theme settings footer"));
    customize_.set_label(SV_L10N("Customize\u2026", "Theme settings button"));
    // The customiser opens on the active window, which need not be the one holding this pane. If
    // no window is found, the click does nothing.
    customize_.signal_clicked().connect([this] {
        if (auto* window = customiserWindow(*this)) presentCustomizeTheme(*window, env_.model, env_.host);
    });
    customizer.addRow(makeLabelledRow(SV_L10N("Fonts, spacing and colors", "Theme settings row"), {}, customize_));

    // Both properties matter: the appearance decides which tile is selected, and the preset
    // decides whether the choices can be used and what the note and theme line say.
    modelConnection_ = env_.model.changed().connect([this](SettingsProperty property) {
        if (property == SettingsProperty::appearance || property == SettingsProperty::appliedPreset) refresh();
    });
    // Runs each time the pane appears, picking up settings stored while it was hidden. The
    // explicit refresh() brings the widgets up to date even if the reload reports no change.
    signal_map().connect([this] {
        env_.model.reloadFromDefaults();
        refresh();
    });
    refresh();
}

// The handler captures this, so it must not stay connected to the model once the view is gone.
ThemeSettingsView::~ThemeSettingsView() { modelConnection_.disconnect(); }

// Everything is derived anew from the model, so calling it repeatedly is harmless. When the preset
// fixes the appearance all three buttons are disabled, yet the tile of the model's appearance
// stays marked as selected.
void ThemeSettingsView::refresh()
{
    const auto& preset = env_.model.appliedPreset();
    const bool fixed = hasFixedAppearance(preset);
    for (std::size_t i = 0; i < kModes.size(); ++i) {
        const bool selected = kModes[i] == env_.model.appearance();
        tiles_[i]->setSelected(selected);
        choices_[i].set_sensitive(!fixed);
        // Set in both cases, so that the explanation does not linger after a preset that leaves
        // the appearance free is applied.
        choices_[i].set_tooltip_text(fixed ? fixedAppearanceText() : std::string());
        gtk_accessible_update_state(GTK_ACCESSIBLE(choices_[i].gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected, -1);
    }
    appearanceSection_->setFooter(appearanceNote(preset));
    currentTheme_.set_text(currentThemeLine(preset));
}

}  // namespace sorvane::settings::ui
