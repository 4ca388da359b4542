#pragma once

#include "preview/core/ThemePreset.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>

#include <functional>
#include <vector>

namespace sorvane::settings {
class SettingsModel;
}

namespace sorvane::settings::ui {

/// One preset drawn as a clickable sample: "Aa" in the preset's font and
/// text colour over its page colour, with its name below; a 2 px accent ring
/// when selected, a faint 1 px ring otherwise. Always the preset's first
/// palette, whatever the appearance.
class ThemePresetCard : public Gtk::Button {
public:
    ThemePresetCard(const preview::ThemePreset& preset, std::function<void()> action);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    const preview::ThemePreset& preset() const { return preset_; }

private:
    preview::ThemePreset preset_;
    bool selected_ = false;
    Gtk::Box stack_{Gtk::Orientation::VERTICAL, 4};
    Gtk::Label sample_;
    Gtk::Label name_;
};

/// The built-in presets in three equal columns; the applied one is ringed,
/// and a click applies the card's preset through the model. Follows the
/// model's applied preset live. Main thread; `model` outlives the gallery.
class ThemePresetGallery : public Gtk::Grid {
public:
    ThemePresetGallery(int spacing, int cardInset, SettingsModel& model);
    ~ThemePresetGallery() override;
    const std::vector<ThemePresetCard*>& cards() const { return cards_; }

private:
    void refresh();

    SettingsModel& model_;
    std::vector<ThemePresetCard*> cards_;
    sigc::connection modelConnection_;
};

}  // namespace sorvane::settings::ui
