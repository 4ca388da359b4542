#pragma once

#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/content/SystemOpener.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <memory>

namespace sorvane::workspace::ui {

class WorkspaceLink;
class WorkspaceMediaPreview;

/// The reading card of the selected sample document beside the sample list:
/// where it lies, title, meta line, summary and the matching passage, with
/// the open action and the file action under it. `stars` is fixed for the
/// card's life; it reads the selection afresh on every rebuild() and in
/// each action. Sample documents have no files, so the file action only
/// tells the user so. Main thread.
class WorkspaceQuickPreview : public Gtk::Box {
public:
    WorkspaceQuickPreview(std::shared_ptr<WorkspaceState> state, bool stars, std::shared_ptr<SystemOpener> opener);

    /// Shows the state's selected document.
    void rebuild();
    bool stars() const { return stars_; }
    Gtk::Button& primaryButton() { return *primary_; }
    WorkspaceLink& secondaryLink() { return *secondary_; }
    /// The media preview of an image or a video; none for a text.
    WorkspaceMediaPreview* mediaPreview() const { return media_; }
    /// The scrolling content (location to passage).
    Gtk::Box& content() { return content_; }

private:
    std::shared_ptr<WorkspaceState> state_;
    bool stars_;
    std::shared_ptr<SystemOpener> opener_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 0};
    Gtk::Button* primary_ = nullptr;
    WorkspaceLink* secondary_ = nullptr;
    WorkspaceMediaPreview* media_ = nullptr;
};

}  // namespace sorvane::workspace::ui
