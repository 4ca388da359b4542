#pragma once

#include "workspace/state/WorkspaceState.h"

#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include <memory>

namespace sorvane::workspace {

/// The one sheet window over a window of the workspace: a modal window,
/// 1060 x 740 (at least 860 x 640), transient for its parent. Presenting a
/// sheet ends the one shown before; presenting none only ends it. Main thread.
class WorkspaceSheetHost {
public:
    WorkspaceSheetHost(std::shared_ptr<WorkspaceState> state, Gtk::Application& application)
        : state_(std::move(state)), application_(application) {}
    ~WorkspaceSheetHost();

    /// Shows `sheet` over `parent`; nothing new without a parent.
    void present(std::optional<WorkspaceSheet> sheet, Gtk::Window* parent);

    Gtk::Window* activeSheet() const { return active_.get(); }
    /// The window the sheet stands over; none once that window is gone (a
    /// dialog that was active when the sheet came is freed when dismissed).
    Gtk::Window* sheetParent() const { return active_ ? active_->get_transient_for() : nullptr; }

private:
    void end();

    std::shared_ptr<WorkspaceState> state_;
    Gtk::Application& application_;
    std::unique_ptr<Gtk::Window> active_;
};

}  // namespace sorvane::workspace
