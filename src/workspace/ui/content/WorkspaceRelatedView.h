#pragma once

#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/content/IdleRepaint.h"
#include "workspace/ui/content/core/ReferencesPanelModel.h"

#include <gtkmm/box.h>
#include <gtkmm/expander.h>

#include <memory>
#include <string>
#include <vector>

namespace sorvane::workspace::ui {

class WorkspaceRelatedLink;

/// The references panel under a library document: the disclosure "关联资料"
/// with the library files the document links to ("本文引用") and those that
/// link to it ("引用本文"), or a progress line while the link graph is being
/// recomputed. It follows the discovery and the library, and repaints its
/// lists only when what they show changed, so an open preview survives
/// unrelated changes.
class WorkspaceRelatedView : public Gtk::Expander {
public:
    WorkspaceRelatedView(std::shared_ptr<WorkspaceState> state, std::string documentID, bool expanded);

    /// Shows the panel of another document.
    void setDocumentID(const std::string& documentID);
    const std::string& documentID() const { return documentID_; }
    void flush() { repaint_.flush(); }
    const ReferencesPanelModel& model() const { return model_; }
    /// The openable rows now shown, outgoing first.
    const std::vector<WorkspaceRelatedLink*>& links() const { return links_; }

private:
    void repaint();
    Gtk::Widget* section(const ReferenceSection& section);
    Gtk::Widget* row(const ReferenceRow& row);

    std::shared_ptr<WorkspaceState> state_;
    std::string documentID_;
    IdleRepaint repaint_{[this] { repaint(); }};
    ReferencesPanelModel model_;
    bool painted_ = false;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 18};
    std::vector<WorkspaceRelatedLink*> links_;
};

}  // namespace sorvane::workspace::ui
