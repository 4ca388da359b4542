/*
 * Carries out the window's sidebar, find and quick-open commands by passing them to the parts that
 * do the work. Sidebar changes end by syncing the toolbar items, so these match the split view.
 */
#include "document/DocumentWindowController.h"

#include "document/DocumentWindowFind.h"
#include "document/DocumentWindowQuickOpen.h"

namespace sorvane::document {

DocumentWindowController::SidebarState DocumentWindowController::sidebarState() const {
    return {!split_->state().sidebarCollapsed, sidebar_->mode()};
}

void DocumentWindowController::showSidebar(panels::SidebarMode mode) {
    // Set before expanding, so the sidebar opens on the right panel.
    sidebar_->setMode(mode);
    split_->expandSidebar();
    syncSidebarToolbarItems();
}

void DocumentWindowController::hideSidebar() {
    // The next call is a toggle and would open a collapsed sidebar.
    if (split_->state().sidebarCollapsed) return;
    split_->toggleSidebarCollapsed();
    syncSidebarToolbarItems();
}

void DocumentWindowController::toggleSidebarFromMenu() {
    split_->toggleSidebarCollapsed();
    syncSidebarToolbarItems();
}

void DocumentWindowController::performFindAction(int tag) { find_->controller().performFindAction(tag); }

void DocumentWindowController::searchForDocument() { quickOpen_->searchForDocument(); }

Gtk::Widget& DocumentWindowController::windowContent() { return quickOpen_->contentOverlay(); }

}  // namespace sorvane::document
