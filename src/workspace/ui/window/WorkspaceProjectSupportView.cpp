/*
 * Builds the strip that asks the user to support the project: a separator above a row with an
 * icon, two texts, one changing control and a close button. The buttons only call the state. The
 * state's projectStarStatus signals each change, and update() then derives the texts and the
 * visible control from it, so the view keeps no status of its own.
 */
#include "workspace/ui/window/WorkspaceProjectSupportView.h"

#include "workspace/ui/style/WorkspaceStyle.h"
#include "workspace/ui/style/WorkspaceText.h"
#include "workspace/ui/window/WorkspaceSymbolIcons.h"
#include "workspace/ui/window/WorkspaceWindowStyle.h"
#include "workspace/ui/window/core/WorkspaceProjectSupportTexts.h"

#include <gtkmm/image.h>
#include <gtkmm/separator.h>

namespace sorvane::workspace {

WorkspaceProjectSupportView::WorkspaceProjectSupportView(std::shared_ptr<WorkspaceState> state)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), state_(std::move(state))
{
    // Both style sheets are installed here because the row uses classes such as
    // "workspace-secondary", and the view may be the first to need them.
    ui::WorkspaceStyle::installForDefaultDisplay();
    installWorkspaceWindowStyle();
    add_css_class("workspace-project-support");
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    row_.set_margin_start(20);
    row_.set_margin_end(20);
    row_.set_margin_top(14);
    row_.set_margin_bottom(14);
    append(row_);

    auto* star = Gtk::make_managed<Gtk::Image>();
    star->set_from_icon_name(workspaceSymbolIconName("star"));
    star->add_css_class("workspace-secondary");
    star->set_valign(Gtk::Align::CENTER);
    // Decoration only: assistive technologies skip it.
    g_object_set(star->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    row_.append(*star);

    title_.add_css_class("workspace-project-support-title");
    detail_.add_css_class("workspace-size-12");
    detail_.add_css_class("workspace-secondary");
    detail_.set_selectable(true);
    detail_.set_wrap(true);
    // The two labels are still empty here; update() fills them before the constructor returns.
    texts_.append(title_);
    texts_.append(detail_);
    texts_.set_hexpand(true);
    texts_.set_valign(Gtk::Align::CENTER);
    row_.append(texts_);

    recheck_.set_label(kProjectSupportRecheck);
    recheck_.signal_clicked().connect([this] { state_->refreshProjectStar(true); });
    star_.set_label(kProjectSupportStar);
    star_.signal_clicked().connect([this] { state_->starProject(); });
    ui::setAccessibleLabel(progress_, kProjectSupportProgress);
    // The casts give the list one element type, since the three members have different classes.
    // All three are added to the row for good, and update() only switches their visibility.
    for (Gtk::Widget* control : {static_cast<Gtk::Widget*>(&recheck_), static_cast<Gtk::Widget*>(&star_),
                                 static_cast<Gtk::Widget*>(&progress_)}) {
        control->set_valign(Gtk::Align::CENTER);
        row_.append(*control);
    }

    close_.set_icon_name(workspaceSymbolIconName("xmark"));
    close_.set_has_frame(false);
    close_.add_css_class("workspace-secondary");
    close_.set_valign(Gtk::Align::CENTER);
    close_.set_tooltip_text(kProjectSupportClose);
    ui::setAccessibleLabel(close_, kProjectSupportClose);
    close_.signal_clicked().connect([this] { state_->dismissProjectSupport(); });
    row_.append(close_);

    // The signal reports changes only, so the direct update() below is needed to show the status
    // that already holds.
    connections_.push_back(state_->projectStarStatus.changed().connect([this] { update(); }));
    update();
}

// The handler captures this, and the shared state can outlive the view, so the connections must be
// cut here.
WorkspaceProjectSupportView::~WorkspaceProjectSupportView()
{
    for (auto& connection : connections_) connection.disconnect();
}

void WorkspaceProjectSupportView::update()
{
    const ProjectSupportFace face = projectSupportFace(state_->projectStarStatus.get());
    ui::setPlainText(title_, face.title);
    ui::setPlainText(detail_, face.detail);
    // At most one of the three controls is visible, as each tests for a different value. While
    // progress shows, both buttons are hidden, so the user can't start a second request from here.
    recheck_.set_visible(face.control == ProjectSupportControl::recheck);
    star_.set_visible(face.control == ProjectSupportControl::star);
    const bool running = face.control == ProjectSupportControl::progress;
    progress_.set_visible(running);
    // Set together with the visibility, so the spinner doesn't keep animating while hidden.
    progress_.set_spinning(running);
}

}  // namespace sorvane::workspace
