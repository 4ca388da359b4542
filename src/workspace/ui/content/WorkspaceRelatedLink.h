#pragma once

#include "platform/concurrency/TaskHandle.h"
#include "workspace/state/WorkspaceState.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/popover.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace sorvane::workspace::ui {

class WorkspaceLink;
class WorkspaceLinkPreview;

/// One openable entry of the references panel: the title, which opens the
/// file in the workspace, and an eye button that shows its preview card in
/// a popover without leaving the document. Resting the pointer on the title
/// for 0.45 s (on the state's main-loop clock) shows the card too; leaving
/// the title before then shows nothing, and never closes a shown card.
class WorkspaceRelatedLink : public Gtk::Box {
public:
    static constexpr std::chrono::milliseconds kHoverDelay{450};

    WorkspaceRelatedLink(std::shared_ptr<WorkspaceState> state, std::string fileID, std::string title,
                         std::optional<std::string> fragment);
    ~WorkspaceRelatedLink() override;

    /// The pointer entered or left the title (the motion controller calls
    /// these; tests may too).
    void pointerEntered();
    void pointerLeft();
    /// Shows the preview popover at once.
    void showPreview();
    bool previewShown() const { return preview_ != nullptr; }
    WorkspaceLinkPreview* preview() const { return preview_; }
    Gtk::Popover& popover() { return popover_; }
    WorkspaceLink& titleButton() { return *title_; }
    Gtk::Button& eyeButton() { return eye_; }

private:
    void cancelHover();
    void closePreview();

    std::shared_ptr<WorkspaceState> state_;
    std::string fileID_;
    std::optional<std::string> fragment_;
    WorkspaceLink* title_ = nullptr;
    Gtk::Button eye_;
    Gtk::Popover popover_;
    WorkspaceLinkPreview* preview_ = nullptr;
    concurrency::TaskHandle hoverTask_;
    std::uint64_t hoverGeneration_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sorvane::workspace::ui
