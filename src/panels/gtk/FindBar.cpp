/*
 * Builds the bar's two groups of widgets once and turns clicks into calls of whichever callbacks
 * are set. A click on a mode button passes through modeButtonTapped(), which sets both toggles,
 * redraws their borders and then reports the mode. Counts travel the other way: the owner calls
 * updateCount(), which sets the label and the state of the arrows.
 */
#include "panels/gtk/FindBar.h"

#include "panels/core/FindBarTexts.h"
#include "platform/l10n/Localization.h"

#include <gtk/gtk.h>

namespace sorvane::panels {
namespace {

using preview::interaction::SearchMode;

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    // The C call takes a variable list of property and value pairs, which -1 must end.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

}  // namespace

FindBar::FindBar() : Gtk::Box(Gtk::Orientation::HORIZONTAL) {
    add_css_class("find-bar");
    set_size_request(-1, kHeight);
    set_hexpand(true);

    modeLabel_.set_text(SV_L10N("Match:", "Find bar match mode label"));
    modeLabel_.add_css_class("dim-label");
    contains_.set_label(SV_L10N("Contains", "Find bar match mode"));
    beginsWith_.set_label(SV_L10N("Begins With", "Find bar match mode"));
    // Grouped toggles behave as a radio pair: a click on the button that is
    // on leaves it on.
    beginsWith_.set_group(contains_);
    for (auto* button : {&contains_, &beginsWith_}) {
        button->add_css_class("small-button");
        button->set_valign(Gtk::Align::CENTER);
        button->set_focus_on_click(false);
    }
    contains_.set_active(true);
    // "clicked" rather than "toggled": it also reports a click on the button that is already on,
    // and comes from the clicked button alone, not from both when the mode changes.
    contains_.signal_clicked().connect([this] { modeButtonTapped(SearchMode::contains); });
    beginsWith_.signal_clicked().connect([this] { modeButtonTapped(SearchMode::beginsWith); });
    // Gives the borders their first state, since setting the toggle above does not touch them.
    refreshModeButtonBorders();

    count_.add_css_class("dim-label");
    count_.set_xalign(1);
    previous_.set_icon_name("pan-start-symbolic");
    next_.set_icon_name("pan-end-symbolic");
    const std::string previousText = SV_L10N("Previous match", "Find bar navigation button");
    const std::string nextText = SV_L10N("Next match", "Find bar navigation button");
    previous_.set_tooltip_text(previousText);
    next_.set_tooltip_text(nextText);
    // These buttons show just an icon, so a screen reader needs the name set explicitly.
    setAccessibleLabel(previous_, previousText);
    setAccessibleLabel(next_, nextText);
    previous_.signal_clicked().connect([this] {
        if (onPrevious) onPrevious();
    });
    next_.signal_clicked().connect([this] {
        if (onNext) onNext();
    });
    navigation_.add_css_class("linked");
    navigation_.append(previous_);
    navigation_.append(next_);
    done_.set_label(SV_L10N("Done", "Find bar close button"));
    done_.signal_clicked().connect([this] {
        if (onDone) onDone();
    });

    left_.append(modeLabel_);
    left_.append(contains_);
    left_.append(beginsWith_);
    left_.set_valign(Gtk::Align::CENTER);
    left_.set_margin_start(16);
    right_.append(count_);
    right_.append(navigation_);
    right_.append(done_);
    right_.set_valign(Gtk::Align::CENTER);
    right_.set_margin_end(16);
    // Expanding takes up the space left in the bar, and the END alignment then holds the group at
    // its far edge.
    right_.set_hexpand(true);
    right_.set_halign(Gtk::Align::END);
    append(left_);
    append(right_);
}

void FindBar::updateCount(int total, int current) {
    count_.set_text(findCountText(total, current));
    // Both arrows depend on the total alone, not on which match is current.
    const bool enabled = findNavigationEnabled(total);
    previous_.set_sensitive(enabled);
    next_.set_sensitive(enabled);
}

void FindBar::modeButtonTapped(SearchMode mode) {
    // Both buttons are set from the mode, so the pair agrees with it whatever the click did. The
    // callback comes last and finds the bar already up to date.
    contains_.set_active(mode == SearchMode::contains);
    beginsWith_.set_active(mode == SearchMode::beginsWith);
    refreshModeButtonBorders();
    if (onModeChanged) onModeChanged(mode);
}

void FindBar::refreshModeButtonBorders() {
    // A flat button draws its frame only under the pointer; the selected
    // mode keeps its frame.
    for (auto* button : {&contains_, &beginsWith_}) {
        if (button->get_active()) button->remove_css_class("flat");
        else button->add_css_class("flat");
    }
}

}  // namespace sorvane::panels
