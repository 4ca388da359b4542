#pragma once

#include "workspace/state/WorkspaceState.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <memory>
#include <vector>

namespace sorvane::workspace {

/// The bar under the detail column that invites the user to star the
/// project through `gh`: a star, the title over the detail, the control the
/// status calls for (check again, star, or a spinner while one runs) and a
/// close button that dismisses it for good. Follows `projectStarStatus`.
/// Main thread.
class WorkspaceProjectSupportView : public Gtk::Box {
public:
    explicit WorkspaceProjectSupportView(std::shared_ptr<WorkspaceState> state);
    ~WorkspaceProjectSupportView() override;

    // ---- For tests ------------------------------------------------------------
    Gtk::Label& titleLabel() { return title_; }
    Gtk::Label& detailLabel() { return detail_; }
    Gtk::Button& recheckButton() { return recheck_; }
    Gtk::Button& starButton() { return star_; }
    Gtk::Spinner& progress() { return progress_; }
    Gtk::Button& closeButton() { return close_; }

private:
    void update();

    std::shared_ptr<WorkspaceState> state_;
    Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Box texts_{Gtk::Orientation::VERTICAL, 4};
    Gtk::Label title_;
    Gtk::Label detail_;
    Gtk::Button recheck_;
    Gtk::Button star_;
    Gtk::Spinner progress_;
    Gtk::Button close_;
    std::vector<sigc::connection> connections_;
};

}  // namespace sorvane::workspace
