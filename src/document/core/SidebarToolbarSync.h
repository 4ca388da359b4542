#pragma once

#include "document/core/ToolbarModel.h"
#include "platform/concurrency/MainLoop.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sorvane::document {

/// The sidebar as the toolbar sees it. `mode` 0 is the table of contents,
/// 1 the project navigator.
struct SidebarToolbarState {
    bool visible = false;
    int mode = 0;
    bool operator==(const SidebarToolbarState&) const = default;
};

/// Keeps the sidebar-mode item in a window's bar exactly while the sidebar
/// shows, remembering its place while it is out, and answers the item's
/// segments. Main thread.
class SidebarToolbarSync {
public:
    struct Port {
        /// The sidebar now; required.
        std::function<SidebarToolbarState()> sidebarState;
        /// Shows the sidebar in `mode` (which brings the bar in step again);
        /// required.
        std::function<void(int mode)> showSidebar;
        /// Shows `selection` on the sidebar-mode item, when the bar has one:
        /// empty means no segment is selected and the segments act like
        /// buttons; otherwise segment i is selected by selection[i].
        std::function<void(const std::vector<bool>& selection)> applySelection;
    };

    SidebarToolbarSync(ToolbarModel& model, concurrency::MainLoop& mainLoop, Port port);
    ~SidebarToolbarSync();
    SidebarToolbarSync(const SidebarToolbarSync&) = delete;
    SidebarToolbarSync& operator=(const SidebarToolbarSync&) = delete;

    /// Hidden sidebar: the item (and a flexible space right after it) goes
    /// out and its place is remembered. Shown sidebar: a remembered item comes
    /// back at the best matching place. Then the selection is shown. A call
    /// while one runs returns at once.
    void sync();

    /// Empty while the sidebar is hidden; else [outline shown, files shown].
    std::vector<bool> sidebarModeSelection() const;

    /// The item as a whole was clicked (`eventTime`: the input event's time,
    /// none without one). Without a selection (`momentary`) `selectedSegment`
    /// picks the mode; otherwise the first segment that became selected does,
    /// and a click on the selected segment keeps its mode.
    void sidebarModeGroupAction(std::optional<std::uint32_t> eventTime, bool momentary,
                                std::optional<int> selectedSegment, const std::vector<bool>& nowSelected);
    /// One segment was clicked; an input event that one of the actions has
    /// handled already is ignored.
    void segmentAction(std::optional<std::uint32_t> eventTime, int segment);
    /// Shows the sidebar with the segment's mode, and syncs once more on
    /// the next turn.
    void selectSidebarModeFromToolbar(int segment);

private:
    bool isHandledEvent(std::optional<std::uint32_t> eventTime);

    ToolbarModel& model_;
    concurrency::MainLoop& mainLoop_;
    Port port_;
    std::optional<std::uint32_t> handledEventTime_;
    std::shared_ptr<SidebarToolbarSync*> self_;
};

}  // namespace sorvane::document
