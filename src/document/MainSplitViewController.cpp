/*
 * Holds the layout of the three panes in state_ and carries it between the widgets and the user
 * defaults. The outer paned splits the sidebar from the inner one, which splits the content from
 * the inspector. Commands change state_ and call applyState; a dragged divider goes the other way,
 * through dividerMoved, and applying_ keeps the first path from setting off the second. Loading
 * happens in the constructor, seeding on the first map and saving in the destructor or on request.
 */
#include "document/MainSplitViewController.h"

#include "preview/core/PageZoom.h"

#include <glibmm/main.h>

#include <algorithm>

namespace sorvane::document {

// Members are initialised in the order the header declares them: mainLoop_ and clock_ must stay
// ahead of content_, whose initialiser moves preview away.
MainSplitViewController::MainSplitViewController(ContentViewController::Dependencies preview,
                                                 std::shared_ptr<platform::UserDefaults> defaults)
    : defaults_(std::move(defaults)),
      mainLoop_(*preview.mainLoop),
      clock_(preview.clock ? *preview.clock : preview.mainLoop->clock()),
      content_(std::make_unique<LayeredContentViewController>(std::move(preview))),
      self_(std::make_shared<MainSplitViewController*>(this)) {
    sidebar_.add_css_class("sidebar");
    sidebar_.set_size_request(int(kSidebarMinimumWidth), -1);
    inspector_.add_css_class("inspector");
    inspector_.set_size_request(int(kInspectorMinimumWidth), -1);
    content_->view().set_size_request(int(kContentMinimumWidth), -1);

    outer_.set_start_child(sidebar_);
    outer_.set_end_child(inner_);
    outer_.set_resize_start_child(false);
    outer_.set_shrink_start_child(false);
    outer_.set_shrink_end_child(false);
    inner_.set_start_child(content_->view());
    inner_.set_end_child(inspector_);
    inner_.set_resize_end_child(false);
    inner_.set_shrink_end_child(false);
    inner_.set_shrink_start_child(false);

    auto& pane = content_->previewViewController();
    // Callbacks that may run late hold self_ weakly and test it twice: the lock fails once the
    // object is gone, and the inner pointer is null from the start of its destructor.
    pane.localMarkdownLinkActivated = [weak = std::weak_ptr(self_)](const std::string& file) {
        auto self = weak.lock();
        if (self && *self && (*self)->onOpenMarkdownLink) (*self)->onOpenMarkdownLink(file);
    };

    setUpEditMode();

    state_ = loadSplitViewState(defaults_.get(), kMainSplitViewAutosaveName);
    applyState();
    // The repair waits for the autosaved layout to be in place, as the seed
    // waits for the first show.
    Glib::signal_idle().connect_once([weak = std::weak_ptr(self_)] {
        auto self = weak.lock();
        if (!self || !*self) return;
        (*self)->state_ = repairSidebarWidth((*self)->state_);
        (*self)->applyState();
    });
    outer_.signal_map().connect([this] { viewDidAppear(); });
    outer_.property_position().signal_changed().connect([this] { dividerMoved(); });
    inner_.property_position().signal_changed().connect([this] { dividerMoved(); });
    inner_.signal_realize().connect([this] { applyState(); });
}

// self_ is cleared first, so a callback that fires while the members are torn down finds null. The
// state can still be saved, as members outlive the destructor's body.
MainSplitViewController::~MainSplitViewController() {
    *self_ = nullptr;
    saveState();
}

void MainSplitViewController::applyState() {
    applying_ = true;
    // Has to come before the set_visible calls below: it compares the wanted state with what is
    // still on screen, so only a pane about to appear asks for a refresh.
    if ((!state_.sidebarCollapsed && !sidebar_.get_visible()) || (!state_.inspectorCollapsed && !inspector_.get_visible()))
        scheduleLiveMetadataRefresh();
    sidebar_.set_visible(!state_.sidebarCollapsed);
    outer_.set_position(int(std::clamp(state_.sidebarWidth, kSidebarMinimumWidth, kSidebarMaximumWidth)));
    inspector_.set_visible(!state_.inspectorCollapsed);
    const int innerWidth = inner_.get_width();
    // Before the first allocation the width is 0 and there is no right edge to measure from, so
    // the inspector's divider is left for a later call.
    if (!state_.inspectorCollapsed && innerWidth > 0) {
        const double width = fittedInspectorWidth(state_, outer_.get_width());
        // The position is the content's width, counted from the left: an inner width of 1000 and a
        // fitted inspector of 300 give 700. When room is short, the content's minimum wins.
        inner_.set_position(std::max(int(kContentMinimumWidth), innerWidth - int(width)));
    }
    applying_ = false;
}

void MainSplitViewController::viewDidAppear() {
    // The view can be mapped more than once, but the seed must not override what the user has
    // changed since.
    if (didAppear_) return;
    didAppear_ = true;
    state_ = seedInitialSplitViewState(state_, defaults_.get());
    applyState();
}

void MainSplitViewController::dividerMoved() {
    // applyState moves the dividers itself, and storing those intermediate positions would
    // overwrite the widths being applied.
    if (applying_) return;
    if (!state_.sidebarCollapsed && sidebar_.get_visible()) {
        const int position = outer_.get_position();
        const int limited = int(std::clamp(double(position), kSidebarMinimumWidth, kSidebarMaximumWidth));
        if (limited != position) {
            // Changing the position raises the signal again. A sidebar dragged to 450 is set back
            // to 400, and the nested call stores 400 and goes on to the inspector, so this call
            // can stop.
            outer_.set_position(limited);
            return;
        }
        state_.sidebarWidth = position;
    }
    if (!state_.inspectorCollapsed && inspector_.get_visible() && inner_.get_width() > 0) {
        // The inspector lies to the right of the divider, so its width is what the position leaves
        // over: 1000 wide at position 400 gives 600, which is limited to 500 by moving the divider
        // to 500.
        const double width = inner_.get_width() - inner_.get_position();
        const double limited = std::clamp(width, kInspectorMinimumWidth, kInspectorMaximumWidth);
        if (limited != width) {
            inner_.set_position(inner_.get_width() - int(limited));
            return;
        }
        state_.inspectorWidth = width;
    }
}

void MainSplitViewController::collapseSidebar() {
    if (state_.sidebarCollapsed) return;
    // sidebarWidth is left alone, so expandSidebar brings back the last width.
    state_.sidebarCollapsed = true;
    applyState();
}

void MainSplitViewController::expandSidebar() {
    if (!state_.sidebarCollapsed) return;
    state_.sidebarCollapsed = false;
    applyState();
}

bool MainSplitViewController::toggleSidebarCollapsed() {
    const bool wasCollapsed = state_.sidebarCollapsed;
    state_.sidebarCollapsed = !wasCollapsed;
    applyState();
    return wasCollapsed;
}

bool MainSplitViewController::toggleInspectorCollapsed() {
    const bool wasCollapsed = state_.inspectorCollapsed;
    state_.inspectorCollapsed = !wasCollapsed;
    applyState();
    return wasCollapsed;
}

void MainSplitViewController::zoomInDocument() {
    // Steps from the preview's own zoom, even while the editor is shown.
    auto& web = content_->previewViewController().webView();
    web.setPageZoom(preview::nextZoomStep(true, web.pageZoom()), true, true);
}

void MainSplitViewController::zoomOutDocument() {
    auto& web = content_->previewViewController().webView();
    web.setPageZoom(preview::nextZoomStep(false, web.pageZoom()), true, true);
}

void MainSplitViewController::resetDocumentZoom() {
    content_->previewViewController().webView().setPageZoom(1.0, true, true);
}

void MainSplitViewController::setPendingNavigationTarget(std::optional<NavigationScrollTarget> target) {
    content_->previewViewController().setPendingNavigationTarget(std::move(target));
}

void MainSplitViewController::scrollPreviewToAnchor(const std::string& anchor) {
    content_->previewViewController().scrollToAnchor(anchor);
}

void MainSplitViewController::updateDocumentURL(const std::filesystem::path& url) {
    content_->previewViewController().setExportSource(url);
}

void MainSplitViewController::saveState() { saveSplitViewState(defaults_.get(), kMainSplitViewAutosaveName, state_); }

}  // namespace sorvane::document
