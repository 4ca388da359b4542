#pragma once

#include <gtkmm/box.h>
#include <gtkmm/togglebutton.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace sorvane::document {

/// The sidebar-mode item: "Table of Contents" and "Project Navigator" as two
/// linked segments. With a selection one segment shows pressed; without one
/// (the sidebar is hidden) neither does and both act as buttons. A click
/// calls the segment's action and then the group's, each with the input
/// event's time, so that the pair handles one click once; a click without an
/// input event calls the segment's alone. Main thread.
class SidebarModeGroup : public Gtk::Box {
public:
    SidebarModeGroup();

    /// (event time, segment).
    std::function<void(std::optional<std::uint32_t>, int)> onSegment;
    /// (event time, momentary, clicked segment, segments selected now).
    std::function<void(std::optional<std::uint32_t>, bool, std::optional<int>, const std::vector<bool>&)> onGroup;

    /// Empty: no segment selected, momentary; else segment i selected by
    /// selection[i]. Calls no action.
    void applySelection(const std::vector<bool>& selection);
    bool isMomentary() const { return momentary_; }
    Gtk::ToggleButton& segment(int index) { return index == 0 ? outline_ : files_; }

private:
    void clicked(int index);

    Gtk::ToggleButton outline_;
    Gtk::ToggleButton files_;
    bool momentary_ = true;
    bool applying_ = false;
    std::optional<std::uint32_t> inputTime_;
};

}  // namespace sorvane::document
