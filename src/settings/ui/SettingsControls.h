#pragma once

#include "preview/core/AppearanceMode.h"
#include "preview/core/TextSizeSetting.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <array>
#include <functional>
#include <optional>

namespace sorvane::settings::ui {

/// Three "Aa" buttons for the small, medium and large text sizes. A click
/// reports its size (also the one already chosen); the owner stores it and
/// calls setSelection. No size marks none.
class TextSizePicker : public Gtk::Box {
public:
    TextSizePicker();
    void setSelection(std::optional<preview::TextSizeSetting> size);
    std::optional<preview::TextSizeSetting> selection() const { return selection_; }
    std::function<void(preview::TextSizeSetting)> onSelect;
    Gtk::Button& button(preview::TextSizeSetting size);

private:
    std::array<Gtk::Button, 3> buttons_;
    std::optional<preview::TextSizeSetting> selection_;
};

/// The picture of an appearance mode, a miniature window (two halves for
/// automatic) in an 80 x 52 rounded frame with an accent ring when selected,
/// and its caption below. It draws only; the owner wraps it in a button.
class AppearanceOptionView : public Gtk::Box {
public:
    AppearanceOptionView(const std::string& title, preview::AppearanceMode mode);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

private:
    void draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);

    preview::AppearanceMode mode_;
    bool selected_ = false;
    Gtk::DrawingArea tile_;
    Gtk::Label caption_;
};

}  // namespace sorvane::settings::ui
