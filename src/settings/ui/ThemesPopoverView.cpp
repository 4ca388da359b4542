/*
 * Builds the popover's content: zoom buttons with a row of dots, an appearance button, the preset
 * gallery and a Customize button. Zoom and Customize go out through the caller's actions, while
 * appearance and presets go to the model. Two signals bring results back: the model's refreshes
 * the appearance button, and the state's reveals and redraws the dots. Mapping and unmapping tell
 * the state when the popover opens and closes.
 */
#include "settings/ui/ThemesPopoverView.h"

#include "platform/l10n/Localization.h"
#include "preview/core/PageZoom.h"
#include "settings/core/SettingsModel.h"
#include "settings/core/ThemeAppearance.h"
#include "settings/ui/SettingsStyle.h"

#include <cmath>

namespace sorvane::settings::ui {

// Members are initialised in the order of their declaration, and state_ takes currentZoom from
// actions_, so actions_ must be declared before it. Without a currentZoom action the zoom counts
// as 1.0.
ThemesPopoverView::ThemesPopoverView(SettingsModel& model, ThemesPopoverActions actions, concurrency::Clock& clock)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      model_(model),
      actions_(std::move(actions)),
      state_(clock, actions_.currentZoom ? actions_.currentZoom : std::function<double()>([] { return 1.0; })),
      gallery_(8, 2, model)
{
    installSettingsStyle();
    // 286 px wide with its padding.
    set_size_request(286, -1);
    panel_.set_margin_start(28);
    panel_.set_margin_end(28);
    panel_.set_margin_top(14);
    panel_.set_margin_bottom(20);
    // The side margins come off the total width: 286 - 56 leaves 230 px for the content.
    panel_.set_size_request(286 - 2 * 28, -1);
    append(panel_);

    title_.set_text(SV_L10N("Themes & Settings", "Themes popover title"));
    title_.add_css_class("dim-label");
    title_.add_css_class("themes-popover-title");
    panel_.append(title_);
    divider_.set_margin_top(12);
    panel_.append(divider_);

    auto setUpZoomButton = [](Gtk::Button& button, int points, const std::string& name) {
        auto* letter = Gtk::make_managed<Gtk::Label>();
        // Markup sizes are in 1/1024 point, so 12 becomes 12288. The two letters differ only in
        // size, which is why each button also needs a name for its tooltip and accessible label.
        letter->set_markup("<span size=\"" + std::to_string(points * 1024) + "\" weight=\"500\">A</span>");
        button.set_child(*letter);
        button.add_css_class("themes-capsule-button");
        button.set_hexpand(true);
        button.set_tooltip_text(name);
        setAccessibleLabel(button, name);
    };
    setUpZoomButton(zoomOut_, 12, SV_L10N("Zoom Out", "Themes popover zoom button"));
    setUpZoomButton(zoomIn_, 17, SV_L10N("Zoom In", "Themes popover zoom button"));
    zoomOut_.signal_clicked().connect([this] { zoom(actions_.decreaseTextSize); });
    zoomIn_.signal_clicked().connect([this] { zoom(actions_.increaseTextSize); });
    capsuleDivider_.set_margin_top(9);
    capsuleDivider_.set_margin_bottom(9);
    capsule_.add_css_class("themes-capsule");
    capsule_.set_size_request(-1, 48);
    capsule_.set_hexpand(true);
    capsule_.append(zoomOut_);
    capsule_.append(capsuleDivider_);
    capsule_.append(zoomIn_);

    // Equal to the dot diameter in drawScale; a larger dot there needs a larger height here.
    scale_.set_content_height(5);
    scale_.set_hexpand(true);
    scale_.set_draw_func(sigc::mem_fun(*this, &ThemesPopoverView::drawScale));
    scaleRevealer_.set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
    scaleRevealer_.set_transition_duration(180);
    scaleRevealer_.set_child(scale_);
    scaleRevealer_.set_reveal_child(false);
    // The dots are only for show, so pointer events pass through them.
    scaleRevealer_.set_can_target(false);
    // The dots repeat what the zoom buttons' effect shows; assistive
    // technologies skip them.
    gtk_accessible_update_state(GTK_ACCESSIBLE(scale_.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    zoomColumn_.append(capsule_);
    zoomColumn_.append(scaleRevealer_);
    zoomColumn_.set_hexpand(true);

    appearanceIcon_.set_pixel_size(14);
    appearance_.set_child(appearanceIcon_);
    appearance_.add_css_class("themes-capsule");
    appearance_.add_css_class("themes-capsule-button");
    appearance_.set_size_request(56, 48);
    appearance_.set_valign(Gtk::Align::START);
    // Steps from the model's current appearance to the next. The icon follows through the model's
    // change signal and is not set here.
    appearance_.signal_clicked().connect([this] { model_.setAppearance(nextAppearance(model_.appearance())); });

    controls_.set_margin_top(12);
    controls_.append(zoomColumn_);
    controls_.append(appearance_);
    panel_.append(controls_);

    gallery_.set_margin_top(6);
    panel_.append(gallery_);

    auto* customizeContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    customizeContent->set_halign(Gtk::Align::CENTER);
    auto* gear = Gtk::make_managed<Gtk::Image>();
    gear->set_from_icon_name("emblem-system-symbolic");
    customizeContent->append(*gear);
    customizeContent->append(*Gtk::make_managed<Gtk::Label>(SV_L10N("Customize", "Themes popover button")));
    customize_.set_child(*customizeContent);
    customize_.add_css_class("themes-customize");
    customize_.add_css_class("themes-capsule-button");
    customize_.set_margin_top(12);
    setAccessibleLabel(customize_, SV_L10N("Customize", "Themes popover button"));
    customize_.signal_clicked().connect([this] {
        // Actions are optional, and calling an empty std::function would throw.
        if (actions_.openCustomize) actions_.openCustomize();
    });
    panel_.append(customize_);

    modelConnection_ = model_.changed().connect([this](SettingsProperty property) {
        if (property == SettingsProperty::appearance || property == SettingsProperty::appliedPreset) refreshAppearance();
    });
    // The redraw is needed besides the reveal, since the zoom step can change while the dots are
    // already visible.
    stateConnection_ = state_.changed().connect([this] {
        scaleRevealer_.set_reveal_child(state_.showsScale());
        scale_.queue_draw();
    });
    // The reload comes before refreshAppearance(), so that the button is set from the values just
    // read.
    signal_map().connect([this] {
        model_.reloadFromDefaults();
        state_.shown();
        refreshAppearance();
    });
    signal_unmap().connect([this] { state_.closed(); });
    refreshAppearance();
}

// Both handlers capture this and must not run once the view is being destroyed.
ThemesPopoverView::~ThemesPopoverView()
{
    modelConnection_.disconnect();
    stateConnection_.disconnect();
}

// The command runs first, so that a zoom read through currentZoom from then on already includes
// this step. A press without a command is still reported to the state.
void ThemesPopoverView::zoom(const std::function<void()>& command)
{
    if (command) command();
    state_.zoomPressed();
}

// A preset that fixes the appearance disables the button, but its icon and label still show the
// model's mode, and the tooltip is chosen from preset and mode together.
void ThemesPopoverView::refreshAppearance()
{
    const auto mode = model_.appearance();
    const auto& preset = model_.appliedPreset();
    appearanceIcon_.set_from_icon_name(std::string(appearanceIconName(mode)));
    appearance_.set_sensitive(!hasFixedAppearance(preset));
    appearance_.set_tooltip_text(appearanceTooltip(preset, mode));
    setAccessibleLabel(appearance_, appearanceLabel(mode));
}

void ThemesPopoverView::drawScale(const Cairo::RefPtr<Cairo::Context>& cr, int width, int)
{
    // Taken from the widget's style at each drawing, so the dots follow the theme's text colour.
    const auto color = scale_.get_style_context()->get_color();
    const double dot = 5, count = static_cast<double>(preview::kZoomSteps.size());
    const double gap = 5;
    // Centres the row. Seven steps would take 7 * 5 + 6 * 5 = 65 px, so a width of 125 gives a
    // start of 30. If the row is wider than the area, it starts at 0.
    const double start = std::max(0.0, (width - (count * dot + (count - 1) * gap)) / 2);
    // The row fills from the zoom-out button's side, which is the right in
    // a right-to-left layout.
    const bool mirrored = scale_.get_direction() == Gtk::TextDirection::RTL;
    for (std::size_t i = 0; i < preview::kZoomSteps.size(); ++i) {
        // The current step is included: at step 2, dots 0, 1 and 2 are strong and the rest faint.
        const double alpha = i <= state_.zoomStep() ? 0.75 : 0.15;
        cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), alpha);
        const double centre = start + static_cast<double>(i) * (dot + gap) + dot / 2;
        // With a start of 30 and a width of 125, the first dot is centred at 32.5, or at 92.5 when
        // mirrored.
        cr->arc(mirrored ? width - centre : centre, dot / 2, dot / 2, 0, 2 * M_PI);
        // Filling also clears the path, so each dot keeps its own alpha.
        cr->fill();
    }
}

}  // namespace sorvane::settings::ui
