#pragma once

#include "preview/interaction/core/FindResult.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/togglebutton.h>

#include <functional>

namespace sorvane::panels {

/// The strip under the header bar while a search is active: the match
/// mode ("Contains" or "Begins With") on the left; the match count, the
/// previous and next buttons and Done on the right. It knows no query: it
/// reports clicks through its callbacks and shows the counts it is given.
/// Exactly one mode button is on at any time; the selected one keeps its
/// border, the other shows one only under the pointer. 36 px high, as wide
/// as its container. Main thread.
class FindBar : public Gtk::Box {
public:
    static constexpr int kHeight = 36;

    FindBar();

    std::function<void()> onPrevious;
    std::function<void()> onNext;
    std::function<void()> onDone;
    /// After every click on a mode button, with that button's mode (also
    /// when it was on already).
    std::function<void(preview::interaction::SearchMode)> onModeChanged;

    /// Shows "current of total", or "Not found" without matches, and lets
    /// the arrows take clicks only when there are matches.
    void updateCount(int total, int current);

    Gtk::ToggleButton& containsButton() { return contains_; }
    Gtk::ToggleButton& beginsWithButton() { return beginsWith_; }
    Gtk::Label& countLabel() { return count_; }
    Gtk::Button& previousButton() { return previous_; }
    Gtk::Button& nextButton() { return next_; }
    Gtk::Button& doneButton() { return done_; }

private:
    void modeButtonTapped(preview::interaction::SearchMode mode);
    void refreshModeButtonBorders();

    Gtk::Box left_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Box right_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Box navigation_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::Label modeLabel_;
    Gtk::ToggleButton contains_;
    Gtk::ToggleButton beginsWith_;
    Gtk::Label count_;
    Gtk::Button previous_;
    Gtk::Button next_;
    Gtk::Button done_;
};

}  // namespace sorvane::panels
