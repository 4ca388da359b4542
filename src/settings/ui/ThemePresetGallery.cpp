/*
 * Lays out a card for each built-in preset and keeps the ring on the applied one. A click goes
 * only to the model; the ring moves when the model reports a change of appliedPreset and refresh()
 * compares every card with it.
 */
#include "settings/ui/ThemePresetGallery.h"

#include "settings/core/SettingsModel.h"

namespace sorvane::settings::ui {

ThemePresetGallery::ThemePresetGallery(int spacing, int cardInset, SettingsModel& model) : model_(model)
{
    set_column_homogeneous(true);
    set_column_spacing(static_cast<unsigned>(spacing));
    set_row_spacing(static_cast<unsigned>(spacing));
    const auto& presets = preview::ThemePreset::builtIn();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const auto& preset = presets[i];
        auto* card = Gtk::make_managed<ThemePresetCard>(preset, [this, preset] { model_.applyPreset(preset); });
        card->set_margin_start(cardInset);
        card->set_margin_end(cardInset);
        // Fills row by row: index 4 lands in column 1 of row 1.
        attach(*card, static_cast<int>(i % 3), static_cast<int>(i / 3));
        cards_.push_back(card);
    }
    modelConnection_ = model_.changed().connect([this](SettingsProperty property) {
        if (property == SettingsProperty::appliedPreset) refresh();
    });
    refresh();
}

// The model outlives the gallery, and its signal must not call into a destroyed one.
ThemePresetGallery::~ThemePresetGallery() { modelConnection_.disconnect(); }

void ThemePresetGallery::refresh()
{
    for (auto* card : cards_) card->setSelected(card->preset() == model_.appliedPreset());
}

}  // namespace sorvane::settings::ui
