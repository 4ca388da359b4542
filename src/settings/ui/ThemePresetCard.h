#pragma once

#include "preview/core/ThemePreset.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>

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

}  // namespace sorvane::settings::ui
