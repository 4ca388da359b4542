#pragma once

#include "settings/ui/ThemePresetCard.h"

#include <gtkmm/grid.h>

#include <vector>

namespace sorvane::settings {
class SettingsModel;
}

namespace sorvane::settings::ui {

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
