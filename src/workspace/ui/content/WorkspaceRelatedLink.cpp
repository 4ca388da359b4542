/*
 * Offers two ways into a referenced file: opening it through its title, or looking at a preview
 * card in a popover. The eye button shows the card at once, while resting on the title starts a
 * timer that ends in the same showPreview(). Whatever settles the matter first, be it a click,
 * leaving the title or the row being unmapped, cancels that timer.
 */
#include "workspace/ui/content/WorkspaceRelatedLink.h"

#include "platform/concurrency/WeakCallback.h"
#include "workspace/ui/content/WorkspaceLinkPreview.h"
#include "workspace/ui/style/WorkspaceLink.h"
#include "workspace/ui/style/WorkspaceSymbols.h"
#include "workspace/ui/style/WorkspaceText.h"

#include <gtkmm/eventcontrollermotion.h>

namespace sorvane::workspace::ui {

WorkspaceRelatedLink::WorkspaceRelatedLink(std::shared_ptr<WorkspaceState> state, std::string fileID,
                                           std::string title, std::optional<std::string> fragment)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8),
      state_(std::move(state)),
      fileID_(std::move(fileID)),
      fragment_(std::move(fragment))
{
    set_valign(Gtk::Align::CENTER);
    title_ = Gtk::make_managed<WorkspaceLink>(title, std::nullopt, [this] {
        // Without this, the timer could still bring up a card after the file was opened.
        cancelHover();
        if (state_) state_->openLinkTarget(fileID_, fragment_);
    });
    title_->titleLabel().set_wrap(true);
    title_->titleLabel().set_xalign(0);
    append(*title_);

    eye_.set_icon_name(workspaceIconName("eye"));
    eye_.set_has_frame(false);
    eye_.add_css_class("workspace-secondary");
    eye_.set_valign(Gtk::Align::CENTER);
    eye_.set_tooltip_text("预览，不离开当前文档");
    setAccessibleLabel(eye_, "预览 " + title);
    eye_.signal_clicked().connect([this] { showPreview(); });
    append(eye_);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { pointerEntered(); });
    motion->signal_leave().connect([this] { pointerLeft(); });
    title_->add_controller(motion);

    popover_.set_autohide(true);
    popover_.set_has_arrow(true);
    popover_.set_parent(*this);
    // A click outside closes the popover without going through closePreview(); clearing the
    // pointer here lets the next request show a card again.
    popover_.signal_closed().connect([this] { preview_ = nullptr; });
    // A row that leaves the screen (the panel collapsed, another document)
    // takes its pending hover and its card with it.
    signal_unmap().connect([this] {
        cancelHover();
        closePreview();
    });
}

WorkspaceRelatedLink::~WorkspaceRelatedLink()
{
    *alive_ = false;
    cancelHover();
    // The popover was parented by hand with set_parent(), so it has to be detached by hand before
    // the widget goes.
    popover_.unparent();
}

void WorkspaceRelatedLink::cancelHover()
{
    // The number voids a callback that still runs after the cancel. Entering the title for the
    // first time makes it 1 and the timer remembers 1; leaving makes it 2, so a late callback sees
    // the mismatch and returns.
    ++hoverGeneration_;
    hoverTask_.cancel();
    hoverTask_ = {};
}

void WorkspaceRelatedLink::pointerEntered()
{
    cancelHover();
    if (!state_) return;
    auto& loop = state_->mainLoop();
    hoverTask_ = concurrency::runAfter(loop.executor(), loop.clock(), kHoverDelay,
                                      [this, alive = std::weak_ptr<bool>(alive_), generation = hoverGeneration_] {
                                          // The token is checked before the generation, since
                                          // reading the generation already needs a living object.
                                          const auto token = alive.lock();
                                          if (!token || !*token || generation != hoverGeneration_) return;
                                          showPreview();
                                      });
}

void WorkspaceRelatedLink::pointerLeft() { cancelHover(); }

void WorkspaceRelatedLink::showPreview()
{
    cancelHover();
    // A card already showing stays as it is, so a hover after a click on the eye does not rebuild
    // it.
    if (preview_) return;
    preview_ = Gtk::make_managed<WorkspaceLinkPreview>(state_, fileID_, [this] {
        closePreview();
        if (state_) state_->openLinkTarget(fileID_, fragment_);
    });
    popover_.set_child(*preview_);
    popover_.popup();
}

void WorkspaceRelatedLink::closePreview()
{
    if (!preview_) return;
    preview_ = nullptr;
    popover_.popdown();
}

}  // namespace sorvane::workspace::ui
