/*
 * Builds a pair of linked toggle buttons and reports clicks on them together with the time of the
 * input behind them. Controllers on the group note that time before the buttons handle the event,
 * and clicked() then takes it and calls the two actions in turn. applySelection() goes the other
 * way, from the host's state to the buttons, with the actions held off meanwhile.
 */
#include "document/toolbar/SidebarModeGroup.h"

#include "document/toolbar/ToolbarItemFace.h"
#include "platform/l10n/Localization.h"

#include <gtk/gtk.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>

#include <utility>

namespace sorvane::document {

namespace {

void describe(Gtk::Widget& widget, const std::string& label) {
    widget.set_tooltip_text(label);
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

}  // namespace

SidebarModeGroup::SidebarModeGroup() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0) {
    add_css_class("linked");
    const std::string outline = SV_L10N("Table of Contents", "Sidebar mode segment");
    const std::string files = SV_L10N("Project Navigator", "Sidebar mode segment");
    ToolbarItemFace::install(outline_, "view-list-bullet-symbolic", outline);
    ToolbarItemFace::install(files_, "folder-symbolic", files);
    describe(outline_, outline);
    describe(files_, files);
    describe(*this, SV_L10N("Sidebar Mode", "Sidebar mode toolbar item label"));
    // Setting the tooltip text in describe() turned the group's tooltip on; this has to follow it,
    // leaving the group its accessible name only.
    set_has_tooltip(false);
    append(outline_);
    append(files_);
    auto pointer = Gtk::GestureClick::create();
    // Capture runs from the parent down, so the time is stored before the button under the pointer
    // emits its click.
    pointer->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    pointer->signal_released().connect([this, gesture = pointer.get()](int, double, double) {
        const guint32 time = gesture->get_current_event_time();
        // GDK_CURRENT_TIME is 0 and means no time is known, so it is stored as no value.
        inputTime_ = time == GDK_CURRENT_TIME ? std::nullopt : std::optional<std::uint32_t>(time);
    });
    add_controller(pointer);
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this, controller = keys.get()](guint, guint, Gdk::ModifierType) {
            const guint32 time = controller->get_current_event_time();
            inputTime_ = time == GDK_CURRENT_TIME ? std::nullopt : std::optional<std::uint32_t>(time);
            // False lets the key travel on to the focused button, which still has to act on it.
            return false;
        },
        false);
    add_controller(keys);
    outline_.signal_clicked().connect([this] { clicked(0); });
    files_.signal_clicked().connect([this] { clicked(1); });
}

void SidebarModeGroup::applySelection(const std::vector<bool>& selection) {
    // While this is set clicked() returns at once, so changing the buttons cannot run an action.
    applying_ = true;
    momentary_ = selection.empty();
    if (momentary_) {
        outline_.set_active(false);
        files_.set_active(false);
    } else {
        // {false, true} releases the first segment and presses the second. Entries past two are
        // ignored, and a single entry leaves the second segment as it was.
        for (std::size_t i = 0; i < selection.size() && i < 2; ++i) segment(int(i)).set_active(selection[i]);
    }
    applying_ = false;
}

void SidebarModeGroup::clicked(int index) {
    if (applying_) return;
    // GTK 4 has no application-wide current event; the pointer's release or
    // the key that made this click was seen on the way in.
    const auto eventTime = std::exchange(inputTime_, std::nullopt);
    // The clicked button has already toggled by now: from {false, false}, a click on the second
    // segment gives index 1 and {false, true}.
    const std::vector<bool> nowSelected{outline_.get_active(), files_.get_active()};
    // Copied, like the selection, before onSegment runs: that action may call applySelection(),
    // and the group's action must still get the state at the click.
    const bool momentary = momentary_;
    if (onSegment) onSegment(eventTime, index);
    // A click without an input event (assistive tools) is still one click;
    // with nothing to tell the two actions that, only the segment's runs.
    if (onGroup && eventTime) onGroup(eventTime, momentary, index, nowSelected);
}

}  // namespace sorvane::document
