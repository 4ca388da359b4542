/*
 * Edits a private copy of the theme settings and redraws a sample page from it. A control's
 * handler changes draft_ and calls draftChanged(), and showDraft() then pushes the whole draft
 * back into the sample and the controls. That push sets off the switches' and sliders' own
 * signals, so showing_ is raised meanwhile and their handlers return early. Colour wells are
 * outside this loop: rebuildColorRows() makes them anew when the committed appearance changes or
 * the draft is replaced. The model is written in commit() alone.
 */
#include "settings/ui/CustomizeThemeView.h"

#include "platform/l10n/Localization.h"
#include "settings/core/PreviewFont.h"
#include "settings/core/SettingsModel.h"
#include "settings/ui/SettingsStyle.h"

#include <glibmm/ustring.h>
#include <pangomm/attrlist.h>

namespace sorvane::settings::ui {
namespace {

using preview::ThemeColorScheme;

// Pango sizes are integers in units of 1/PANGO_SCALE point, with PANGO_SCALE being 1024: 14 points
// become 14336.
Pango::FontDescription previewFont(preview::DocumentFontSetting font, double points, Pango::Weight weight)
{
    Pango::FontDescription description;
    description.set_family(previewFontFace(font));
    description.set_size(static_cast<int>(points * PANGO_SCALE));
    description.set_weight(weight);
    return description;
}

Gdk::RGBA rgba(const preview::ThemeColor& color)
{
    Gdk::RGBA value;
    value.set_rgba(color.red, color.green, color.blue, color.alpha);
    return value;
}

}  // namespace

// The widgets are built before the model is listened to, because both reactions need them:
// rebuildColorRows() uses colorsSection_ and showDraft() uses the sample and the slider rows. A
// change of the applied preset leaves the draft alone but can change whether Reset has anything to
// do, hence showDraft().
CustomizeThemeView::CustomizeThemeView(SettingsModel& model, SettingsHost* host, bool sheetIsDark)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      model_(model),
      host_(host),
      sheetIsDark_(sheetIsDark),
      draft_(currentDraft(model))
{
    installSettingsStyle();
    buildSample();
    append(top_);
    append(divider_);
    buildForm();
    append(form_);
    modelConnection_ = model_.changed().connect([this](SettingsProperty property) {
        if (property == SettingsProperty::appearance) rebuildColorRows();
        if (property == SettingsProperty::appliedPreset) showDraft();
    });
    showDraft();
}

// The model outlives the view, and its slot holds a bare this, so the connection must end here.
CustomizeThemeView::~CustomizeThemeView() { modelConnection_.disconnect(); }

void CustomizeThemeView::buildSample()
{
    sampleHeading_.set_text("Aa");
    sampleHeading_.set_xalign(0);
    sampleHeading_.set_margin_start(28);
    sampleHeading_.set_margin_end(28);
    sample_.append(sampleHeading_);
    for (const auto& text : settings::sampleParagraphs()) {
        auto* paragraph = Gtk::make_managed<Gtk::Label>(text);
        paragraph->set_wrap(true);
        paragraph->set_xalign(0);
        paragraph->set_yalign(0);
        paragraph->set_valign(Gtk::Align::START);
        paragraph->set_hexpand(true);
        // A tiny natural width keeps the long text from widening the window. Expansion and the
        // homogeneous row then give the paragraphs equal columns to wrap in.
        paragraph->set_max_width_chars(1);
        paragraphRow_.append(*paragraph);
        paragraphs_.push_back(paragraph);
    }
    paragraphRow_.set_homogeneous(true);
    paragraphRow_.set_valign(Gtk::Align::START);
    // The block is cut at 250 px and fades out toward its bottom edge: a
    // gradient of the page colour over it stands in for a mask.
    paragraphClip_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
    // The external policy lets the text be taller than this height without showing a scrollbar or
    // forcing the sheet to grow.
    paragraphClip_.set_size_request(-1, 250);
    paragraphClip_.set_child(paragraphRow_);
    // Neither the clip nor the fade takes pointer input, so the sample cannot be scrolled or
    // clicked there.
    paragraphClip_.set_can_target(false);
    paragraphOverlay_.set_child(paragraphClip_);
    fade_.set_can_target(false);
    fade_.set_hexpand(true);
    fade_.set_vexpand(true);
    paragraphOverlay_.add_overlay(fade_);
    sample_.append(paragraphOverlay_);
    top_.append(sample_);
    top_.set_hexpand(true);
}

void CustomizeThemeView::buildForm()
{
    // Text.
    auto& text = form_.addSection(SV_L10N("Text", "Theme customiser section"));
    auto* fontContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* fontIcon = Gtk::make_managed<Gtk::Image>();
    fontIcon->set_from_icon_name("preferences-desktop-font-symbolic");
    auto* fontLabel = Gtk::make_managed<Gtk::Label>(SV_L10N("Font", "Theme customiser row"));
    fontLabel->set_hexpand(true);
    fontLabel->set_xalign(0);
    fontTitle_.add_css_class("dim-label");
    fontChevron_.add_css_class("dim-label");
    fontContent->append(*fontIcon);
    fontContent->append(*fontLabel);
    fontContent->append(fontTitle_);
    fontContent->append(fontChevron_);
    fontRow_.set_child(*fontContent);
    fontRow_.set_has_frame(false);
    fontRow_.add_css_class("settings-row");
    // get_reveal_child() gives the state being moved to, even while the animation runs, so the
    // chevron turns at once.
    fontRow_.signal_clicked().connect([this] {
        fontList_.set_reveal_child(!fontList_.get_reveal_child());
        fontChevron_.set_from_icon_name(fontList_.get_reveal_child() ? "pan-down-symbolic" : "pan-end-symbolic");
    });
    fontChevron_.set_from_icon_name("pan-end-symbolic");
    text.addRow(fontRow_);

    for (auto font : preview::kAllDocumentFonts) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->set_has_frame(false);
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        content->set_margin_start(8);
        auto* name = Gtk::make_managed<Gtk::Label>(preview::title(font));
        name->set_hexpand(true);
        name->set_xalign(0);
        Pango::AttrList attributes;
        auto fontAttribute = Pango::Attribute::create_attr_font_desc(previewFont(font, 14, Pango::Weight::NORMAL));
        attributes.insert(fontAttribute);
        name->set_attributes(attributes);
        auto* check = Gtk::make_managed<Gtk::Image>();
        check->set_from_icon_name("object-select-symbolic");
        content->append(*name);
        content->append(*check);
        button->set_child(*content);
        // No showing_ check is needed here: showDraft() updates the check marks but does not click
        // these buttons.
        button->signal_clicked().connect([this, font] {
            draft_.documentFont = font;
            draftChanged();
        });
        fontListBox_.append(*button);
        // Buttons are stored in the order of kAllDocumentFonts, and fontChoice() later finds them
        // by the numeric value of the font. The two orders must agree.
        fontChoices_.push_back(button);
        fontChecks_.emplace_back(font, check);
    }
    fontList_.set_child(fontListBox_);
    fontList_.set_transition_type(Gtk::RevealerTransitionType::SLIDE_DOWN);
    fontList_.set_transition_duration(150);
    fontList_.set_reveal_child(false);
    text.addRow(fontList_);
    text.addRow(makeLabelledRow(SV_L10N("Bold Text", "Theme customiser switch"), {}, bold_));
    // The property also changes when showDraft() calls set_active(). Without the showing_ check
    // that would write to the draft and start another showDraft() inside the first.
    boldConnection_ = bold_.property_active().signal_changed().connect([this] {
        if (showing_) return;
        draft_.readerLayout.boldText = bold_.get_active();
        draftChanged();
    });

    // Layout.
    auto& layout = form_.addSection(SV_L10N("Accessibility & Layout Options", "Theme customiser section"));
    layout.addRow(makeLabelledRow(SV_L10N("Customize", "Theme customiser switch"), {}, customize_));
    // Besides storing the flag, the redraw that follows opens or closes the slider area, since
    // showDraft() ties sliders_ to isCustomized.
    customizeConnection_ = customize_.property_active().signal_changed().connect([this] {
        if (showing_) return;
        draft_.readerLayout.isCustomized = customize_.get_active();
        draftChanged();
    });
    slidersBox_.set_margin(12);
    for (const auto& slider : layoutSliders()) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        auto* caption = Gtk::make_managed<Gtk::Label>(Glib::ustring(slider.caption).uppercase());
        caption->set_xalign(0);
        caption->add_css_class("dim-label");
        caption->add_css_class("slider-caption");
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name(std::string(slider.iconName));
        icon->set_size_request(20, -1);
        icon->add_css_class("dim-label");
        auto* scale = Gtk::make_managed<Gtk::Scale>(Gtk::Orientation::HORIZONTAL);
        // The range is set before the handler is connected. If it moves the scale's starting
        // value, no handler runs yet to look up a row that is not in sliderRows_.
        scale->set_range(slider.lowerBound, slider.upperBound);
        scale->set_draw_value(false);
        scale->set_hexpand(true);
        auto* value = Gtk::make_managed<Gtk::Label>();
        value->set_size_request(46, -1);
        value->set_xalign(1);
        value->add_css_class("dim-label");
        value->add_css_class("numeric");
        line->append(*icon);
        line->append(*scale);
        line->append(*value);
        row->append(*caption);
        row->append(*line);
        setAccessibleLabel(*row, slider.caption);
        slidersBox_.append(*row);
        SliderRow entry{slider, scale, value, {}};
        // The handler keeps an index, not a reference to the row, because sliderRows_ may move its
        // elements as later rows are added. The index is the size before the push, so the first
        // slider gets 0.
        const std::size_t index = sliderRows_.size();
        entry.connection = scale->signal_value_changed().connect([this, index] {
            if (showing_) return;
            auto& r = sliderRows_[index];
            // The slider's field is a pointer to a member of readerLayout, so this one handler
            // serves every slider, each writing to its own value.
            draft_.readerLayout.*(r.slider.field) = r.scale->get_value();
            draftChanged();
        });
        sliderRows_.push_back(std::move(entry));
    }
    sliders_.set_child(slidersBox_);
    sliders_.set_transition_type(Gtk::RevealerTransitionType::SLIDE_DOWN);
    layout.addRow(sliders_);

    // Colours.
    colorsSection_ = &form_.addSection(SV_L10N("Colors", "Theme customiser section"));
    rebuildColorRows();

    // Reset.
    auto& resetSection = form_.addSection();
    auto* resetLabel = Gtk::make_managed<Gtk::Label>(SV_L10N("Reset Theme", "Theme customiser button"));
    reset_.set_child(*resetLabel);
    reset_.set_has_frame(false);
    reset_.set_hexpand(true);
    reset_.add_css_class("reset-theme");
    // The preset is read at the click, so Reset follows the preset applied at that moment. It
    // replaces the draft and leaves the model as it is until commit().
    reset_.signal_clicked().connect([this] { setDraft(presetDefaultsDraft(model_.appliedPreset())); });
    resetSection.addRow(reset_);
}

// The committed appearance decides the footer and which wells a row has, while the colours inside
// them come from the draft. Unsaved colour choices therefore survive a rebuild. Old rows are
// removed and new ones are added at the end of the section.
void CustomizeThemeView::rebuildColorRows()
{
    for (auto* widget : colorRowWidgets_) colorsSection_->list().remove(*widget);
    // The removed rows were managed by the list, so these pointers must not be used again.
    colorRowWidgets_.clear();
    colorWells_ = 0;
    const auto committed = model_.appearance();
    colorsSection_->setFooter(colorsFooter(committed));
    for (const auto& row : colorRows()) {
        auto* wells = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 16);
        for (const auto& well : colorWells(committed)) {
            auto* pair = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
            if (well.caption) {
                auto* caption = Gtk::make_managed<Gtk::Label>(*well.caption);
                caption->add_css_class("dim-label");
                pair->append(*caption);
            }
            auto* button = Gtk::make_managed<Gtk::ColorButton>();
            // Wells offer no transparency, and the handler below stores an alpha of 1 to match.
            button->set_use_alpha(false);
            // Each well shows the colour of its own scheme, which need not be the scheme the sheet
            // is drawn in.
            button->set_rgba(rgba(wellColor(draft_.themeColors, row.slot, well.scheme)));
            button->set_title(row.label);
            const auto slot = row.slot;
            const auto scheme = well.scheme;
            // GTK emits this signal for a choice by the user, not for set_rgba(), so it needs no
            // showing_ check. The slot and scheme are copied because the loop's rows and wells are
            // gone by the time it runs.
            button->signal_color_set().connect([this, button, slot, scheme] {
                const auto chosen = button->get_rgba();
                draft_.themeColors.setColor({chosen.get_red(), chosen.get_green(), chosen.get_blue(), 1}, slot, scheme);
                draftChanged();
            });
            pair->append(*button);
            ++colorWells_;
            // With a caption the label joins both texts: a row "Text" with a well "Dark" would be
            // read as "Text Dark". Without one it is the row's label alone.
            setAccessibleLabel(*pair, row.label + (well.caption ? " " + *well.caption : std::string()));
            wells->append(*pair);
        }
        auto& labelled = makeLabelledRow(row.label, {}, *wells);
        colorsSection_->addRow(labelled);
        // addRow() wraps the widget in a list row. That wrapper is the list's real child, so it is
        // what has to be remembered for the removal above.
        colorRowWidgets_.push_back(labelled.get_parent());
    }
}

// The font must be one of kAllDocumentFonts, as the index is not checked.
Gtk::Button& CustomizeThemeView::fontChoice(preview::DocumentFontSetting font)
{
    return *fontChoices_[static_cast<std::size_t>(font)];
}

int CustomizeThemeView::colorWellCount() const { return colorWells_; }

// showDraft() does not touch the colour wells, so they are rebuilt here to take the new draft's
// colours. A colour picked by hand needs no rebuild, since its button shows it already.
void CustomizeThemeView::setDraft(const CustomizeThemeDraft& draft)
{
    draft_ = draft;
    rebuildColorRows();
    showDraft();
}

void CustomizeThemeView::setSheetIsDark(bool dark)
{
    if (dark == sheetIsDark_) return;
    sheetIsDark_ = dark;
    showDraft();
}

void CustomizeThemeView::commit() { commitDraft(draft_, model_, host_); }

void CustomizeThemeView::draftChanged() { showDraft(); }

// Redraws everything from draft_ except the colour wells. It can be called at any time after
// construction and does not change the draft.
void CustomizeThemeView::showDraft()
{
    showing_ = true;
    const auto& layout = draft_.readerLayout;
    const auto background = sampleColor(draft_.themeColors, preview::ThemeColorSlot::windowBackground, sheetIsDark_);
    const auto textColor = sampleColor(draft_.themeColors, preview::ThemeColorSlot::textColor, sheetIsDark_);
    setOwnStyle(top_, "background-color: " + cssColor(background) + ";");
    // The clear end of the gradient keeps the page's red, green and blue and drops only the alpha,
    // so no other tint shows in the fade. At a height of 250 px the fade starts about 137 px down.
    auto transparent = background;
    transparent.alpha = 0;
    setOwnStyle(fade_, "background-image: linear-gradient(to bottom, " + cssColor(transparent) + " 55%, " +
                           cssColor(background) + " 100%);");

    Pango::AttrList headingAttributes;
    // The heading is heavier than the paragraphs in both states: medium or bold here, normal or
    // semibold below.
    auto headingFont = Pango::Attribute::create_attr_font_desc(
        previewFont(draft_.documentFont, 40, layout.boldText ? Pango::Weight::BOLD : Pango::Weight::MEDIUM));
    headingAttributes.insert(headingFont);
    sampleHeading_.set_attributes(headingAttributes);
    setOwnStyle(sampleHeading_, "color: " + cssColor(textColor) + ";");

    const auto metrics = sampleMetrics(layout);
    for (auto* paragraph : paragraphs_) {
        Pango::AttrList attributes;
        auto font = Pango::Attribute::create_attr_font_desc(previewFont(
            draft_.documentFont, kSampleParagraphSize, layout.boldText ? Pango::Weight::SEMIBOLD : Pango::Weight::NORMAL));
        attributes.insert(font);
        // Spacing is converted to Pango units and cut to an integer: 0.5 becomes 512.
        auto spacing = Pango::Attribute::create_attr_letter_spacing(
            static_cast<int>(metrics.letterSpacing * PANGO_SCALE));
        attributes.insert(spacing);
        // The natural line height plus the extra spacing, as an absolute height.
        PangoAttribute* lineHeight = pango_attr_line_height_new_absolute(
            static_cast<int>((kSampleParagraphSize * 1.2 + metrics.extraLineSpacing) * PANGO_SCALE));
        // The list takes ownership of the attribute, so it is not freed here. For a size of 10 and
        // an extra spacing of 2 the height would be 10 * 1.2 + 2 = 14, passed as 14336.
        pango_attr_list_insert(attributes.gobj(), lineHeight);
        paragraph->set_attributes(attributes);
        setOwnStyle(*paragraph, "color: " + cssColor(textColor) + ";");
    }
    paragraphRow_.set_margin_start(static_cast<int>(metrics.sideMargin));
    paragraphRow_.set_margin_end(static_cast<int>(metrics.sideMargin));

    fontTitle_.set_text(preview::title(draft_.documentFont));
    for (auto& [font, check] : fontChecks_) {
        // Opacity hides the mark but keeps its space, so the rows do not shift when the choice
        // moves.
        check->set_opacity(font == draft_.documentFont ? 1 : 0);
        // The mark's parent is the content box and the box's parent is the button, so the selected
        // state lands on the button. Changing that nesting in buildForm() would break this. The -1
        // ends the argument list.
        gtk_accessible_update_state(GTK_ACCESSIBLE(check->get_parent()->get_parent()->gobj()),
                                    GTK_ACCESSIBLE_STATE_SELECTED, font == draft_.documentFont, -1);
    }
    bold_.set_active(layout.boldText);
    customize_.set_active(layout.isCustomized);
    sliders_.set_reveal_child(layout.isCustomized);
    for (auto& row : sliderRows_) {
        const double value = layout.*(row.slider.field);
        // The scale clamps a value outside its range, but the draft keeps the original because the
        // handler is held off by showing_. The text beside it is made from the draft's value.
        row.scale->set_value(value);
        row.value->set_text(sliderValueText(row.slider, value));
    }
    // Reset can be clicked only while the draft differs from the applied preset's defaults.
    reset_.set_sensitive(draft_ != presetDefaultsDraft(model_.appliedPreset()));
    showing_ = false;
}

}  // namespace sorvane::settings::ui
