/*
 * Moves the sidebar-mode item in and out of the toolbar model as the sidebar shows and hides, and
 * turns clicks on its segments into sidebar changes. A click passes the repeated-event check, then
 * shows the sidebar at once and posts a further sync to the main loop. The model holds what the
 * two classes share: the remembered placement, and the in-progress flag that stops nested syncs
 * and mutes the model's own change notices meanwhile.
 */
#include "document/core/SidebarToolbarSync.h"

#include "document/core/ToolbarItemIdentifiers.h"

#include <algorithm>

namespace sorvane::document {

SidebarToolbarSync::SidebarToolbarSync(ToolbarModel& model, concurrency::MainLoop& mainLoop, Port port)
    : model_(model), mainLoop_(mainLoop), port_(std::move(port)), self_(std::make_shared<SidebarToolbarSync*>(this)) {}

// Posted jobs reach this object through self_, so they do nothing once it is gone.
SidebarToolbarSync::~SidebarToolbarSync() { *self_ = nullptr; }

std::vector<bool> SidebarToolbarSync::sidebarModeSelection() const {
    const auto state = port_.sidebarState();
    if (!state.visible) return {};
    // Exactly one entry is true: any mode other than 1 counts as the first segment, so mode 0
    // gives [true, false].
    return {state.mode != 1, state.mode == 1};
}

void SidebarToolbarSync::sync() {
    if (model_.sidebarToolbarSyncInProgress) return;
    model_.sidebarToolbarSyncInProgress = true;
    const auto state = port_.sidebarState();
    const auto& ids = model_.itemIdentifiers();
    if (state.visible) {
        // The exchange clears the remembered place even when the item is already in the bar, so
        // one placement is used at most once.
        if (auto placement = std::exchange(model_.collapsedSidebarModePlacement, std::nullopt);
            placement && !model_.contains(toolbar_item::sidebarMode)) {
            const auto index = SidebarToolbarItemOrder::insertionIndex(ids, *placement);
            model_.insertItem(std::string(toolbar_item::sidebarMode), index);
            if (placement->hasSpacer) model_.insertItem(std::string(toolbar_item::flexibleSpace), index + 1);
        }
    } else if (auto found = std::find(ids.begin(), ids.end(), toolbar_item::sidebarMode); found != ids.end()) {
        const auto index = std::size_t(found - ids.begin());
        auto placement = SidebarToolbarItemOrder::placementOfItem(ids, index);
        // Read before the placement is moved into the model.
        const bool spacer = placement.hasSpacer;
        model_.collapsedSidebarModePlacement = std::move(placement);
        // The space goes first: with the item at 0 and its space at 1, removing 0 first would
        // shift the space out from under index + 1.
        if (spacer) model_.removeItem(index + 1);
        model_.removeItem(index);
    }
    // Runs even when no item moved, because the mode can change while the sidebar stays visible.
    if (port_.applySelection) port_.applySelection(sidebarModeSelection());
    model_.sidebarToolbarSyncInProgress = false;
}

bool SidebarToolbarSync::isHandledEvent(std::optional<std::uint32_t> eventTime) {
    if (!eventTime) return false;
    // Only the latest time is remembered. One click that reaches both the group and the segment
    // action carries the same time, so the second call is dropped; calls without a time always go
    // through.
    if (handledEventTime_ == eventTime) return true;
    handledEventTime_ = eventTime;
    return false;
}

void SidebarToolbarSync::sidebarModeGroupAction(std::optional<std::uint32_t> eventTime, bool momentary,
                                                std::optional<int> selectedSegment,
                                                const std::vector<bool>& nowSelected) {
    if (isHandledEvent(eventTime)) return;
    if (momentary) {
        if (selectedSegment == 0 || selectedSegment == 1) selectSidebarModeFromToolbar(*selectedSegment);
        return;
    }
    const auto current = sidebarModeSelection();
    if (current.empty()) return;
    for (std::size_t i = 0; i < current.size(); ++i) {
        // Compares the control after the click with the sidebar before it: current [true, false]
        // and nowSelected [true, true] pick segment 1. Entries missing from nowSelected count as
        // not selected.
        if (i < nowSelected.size() && nowSelected[i] && !current[i]) {
            selectSidebarModeFromToolbar(int(i));
            return;
        }
    }
    // The selected segment was clicked again: its mode stays, and so does
    // the sidebar.
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (current[i]) {
            selectSidebarModeFromToolbar(int(i));
            return;
        }
    }
}

void SidebarToolbarSync::segmentAction(std::optional<std::uint32_t> eventTime, int segment) {
    if (isHandledEvent(eventTime)) return;
    selectSidebarModeFromToolbar(segment);
}

void SidebarToolbarSync::selectSidebarModeFromToolbar(int segment) {
    port_.showSidebar(segment == 1 ? 1 : 0);
    // The job holds only a weak reference, so it may outlive this object.
    mainLoop_.post(concurrency::MainJob([weak = std::weak_ptr<SidebarToolbarSync*>(self_)] {
        if (auto strong = weak.lock(); strong && *strong) (*strong)->sync();
    }));
}

}  // namespace sorvane::document
