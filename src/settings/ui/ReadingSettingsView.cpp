/*
 * Lays out three sections of reading options and keeps their controls in step with where the
 * values are stored. Four of the options go through the settings model, while the outline switch
 * reads and writes the application's defaults directly. The drop-downs know only row numbers, so
 * two constant arrays translate between rows and enum values in both directions. refresh() loads
 * every control under the refreshing_ flag, which stops the change handlers from writing those
 * values back.
 */
#include "settings/ui/ReadingSettingsView.h"

#include "platform/l10n/Localization.h"
#include "settings/core/SettingsModel.h"
#include "settings/ui/SettingsStyle.h"

#include <gtkmm/stringlist.h>

namespace sorvane::settings::ui {
namespace {

using preview::ContentWidthSetting;
using preview::TextAlignmentSetting;

// The options in this order, not the types' own.
constexpr std::array<ContentWidthSetting, 2> kWidths = {ContentWidthSetting::normal, ContentWidthSetting::fullWidth};
constexpr std::array<TextAlignmentSetting, 5> kAlignments = {
    TextAlignmentSetting::automatic, TextAlignmentSetting::left, TextAlignmentSetting::center,
    TextAlignmentSetting::right, TextAlignmentSetting::justified};

// Turns a setting into its drop-down row by linear search; TextAlignmentSetting::center, for
// example, is row 2 of kAlignments.
template <typename T, std::size_t N>
guint indexOf(const std::array<T, N>& values, T value)
{
    for (std::size_t i = 0; i < N; ++i)
        if (values[i] == value) return static_cast<guint>(i);
    // A value that isn't listed ends up as "no row selected" when refresh() hands this to
    // set_selected().
    return GTK_INVALID_LIST_POSITION;
}

}  // namespace

ReadingSettingsView::ReadingSettingsView(const SettingsPaneEnvironment& environment) : env_(environment)
{
    auto& text = addSection(
        SV_L10N("Text & layout", "Reading settings section"),
        SV_L10N("Text size also applies to Glimpsa previews. Zooming a document window with Ctrl++ and Ctrl+\u2212 "
                "changes it too. Fonts and reading layout live in Appearance settings.",
                "Reading settings footer") +
            "\n\n" +
            SV_L10N("Alignment applies to prose in reading view and Glimpsa. Automatic follows the document. Code, "
                    "tables and explicit HTML alignment are preserved.",
                    "Reading settings footer"));
    text.addRow(makeLabelledRow(SV_L10N("Text size", "Reading settings row"),
                                SV_L10N("Size of rendered Markdown in document windows.", "Reading settings row"),
                                textSize_));
    // Needs no refreshing_ test, because the picker runs onSelect from a click and not from
    // setSelection().
    textSize_.onSelect = [this](preview::TextSizeSetting size) { env_.model.setTextSize(size); };

    std::vector<Glib::ustring> widths, alignments;
    // Titles are added in array order, so a row number is also the index into kWidths or
    // kAlignments. Both the handlers and refresh() depend on that.
    for (auto width : kWidths) widths.push_back(preview::title(width));
    for (auto alignment : kAlignments) alignments.push_back(preview::title(alignment));
    // The lists are filled before the handlers are connected. A drop-down selects its first row
    // when it gets a list, and with a handler in place that would overwrite the stored choice.
    contentWidth_.set_model(Gtk::StringList::create(widths));
    alignment_.set_model(Gtk::StringList::create(alignments));
    text.addRow(makeLabelledRow(SV_L10N("Content width", "Reading settings picker"), {}, contentWidth_));
    text.addRow(makeLabelledRow(SV_L10N("Text alignment", "Reading settings picker"), {}, alignment_));
    contentWidth_.property_selected().signal_changed().connect([this] {
        const auto index = contentWidth_.get_selected();
        // With nothing selected the index is GTK_INVALID_LIST_POSITION, the largest guint, so the
        // range test drops that case and also keeps the array access in bounds.
        if (!refreshing_ && index < kWidths.size()) env_.model.setContentWidth(kWidths[index]);
    });
    alignment_.property_selected().signal_changed().connect([this] {
        const auto index = alignment_.get_selected();
        if (!refreshing_ && index < kAlignments.size()) env_.model.setTextAlignment(kAlignments[index]);
    });

    auto& markdown = addSection(SV_L10N("Markdown", "Reading settings section"));
    markdown.addRow(makeLabelledRow(
        SV_L10N("Strict line breaks", "Reading settings switch"),
        SV_L10N("Join ordinary source lines into flowing paragraphs. Turn this off to preserve every line break. "
                "Applies to reading view and Glimpsa previews.",
                "Reading settings switch description"),
        strict_));
    setAccessibleLabel(strict_, SV_L10N("Strict line breaks", "Reading settings switch"));
    strict_.property_active().signal_changed().connect([this] {
        if (!refreshing_) env_.model.setStrictLineBreaks(strict_.get_active());
    });

    auto& outline = addSection(SV_L10N("Outline", "Reading settings section"));
    outline.addRow(
        makeLabelledRow(SV_L10N("Highlight outline section under the pointer", "Reading settings switch"), {}, outline_));
    outline_.property_active().signal_changed().connect([this] {
        if (!refreshing_ && env_.standard) env_.standard->setBool(kOutlineFollowsPointerKey, outline_.get_active());
    });

    // Whichever property changed, all controls are reloaded. The connection is kept because the
    // model outlives this pane and the lambda holds this.
    modelConnection_ = env_.model.changed().connect([this](SettingsProperty) { refresh(); });
    signal_map().connect([this] {
        env_.model.reloadFromDefaults();
        refresh();
    });
    refresh();
}

ReadingSettingsView::~ReadingSettingsView() { modelConnection_.disconnect(); }

void ReadingSettingsView::refresh()
{
    // The setters below emit their change signals before they return, so the flag has to stay up
    // until the last one is done.
    refreshing_ = true;
    auto& model = env_.model;
    textSize_.setSelection(model.textSize());
    contentWidth_.set_selected(indexOf(kWidths, model.contentWidth()));
    alignment_.set_selected(indexOf(kAlignments, model.textAlignment()));
    strict_.set_active(model.strictLineBreaks());
    // Shows off both when there is no defaults store and when the key has never been written.
    outline_.set_active(env_.standard && env_.standard->boolValue(kOutlineFollowsPointerKey).value_or(false));
    refreshing_ = false;
}

}  // namespace sorvane::settings::ui
