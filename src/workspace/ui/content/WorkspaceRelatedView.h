#pragma once

#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/content/IdleRepaint.h"
#include "workspace/ui/content/core/ReferencesPanelModel.h"

#include <gtkmm/box.h>
#include <gtkmm/expander.h>
#include <gtkmm/label.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sorvane::workspace::ui {

class WorkspaceRelatedLink;

/// The references panel under a library document: the disclosure "关联资料"
/// with the library files the document links to ("本文引用") and those that
/// link to it ("引用本文"), or a progress line while the link graph is being
/// recomputed. It follows the discovery and the library, repaints only when
/// what it shows changed, and keeps the row of a link whose entry is
/// unchanged, so an open preview survives changes to other rows.
class WorkspaceRelatedView : public Gtk::Expander {
public:
    WorkspaceRelatedView(std::shared_ptr<WorkspaceState> state, std::string documentID, bool expanded);
    ~WorkspaceRelatedView() override;

    /// Shows the panel of another document.
    void setDocumentID(const std::string& documentID);
    const std::string& documentID() const { return documentID_; }
    void flush() { repaint_.flush(); }
    const ReferencesPanelModel& model() const { return model_; }
    /// The openable rows now shown, outgoing first.
    const std::vector<WorkspaceRelatedLink*>& links() const { return links_; }

private:
    // A shown row, kept while its entry stays the same.
    struct Row {
        ReferenceRow value;
        std::unique_ptr<Gtk::Box> widget;
        WorkspaceRelatedLink* link = nullptr;
    };
    // One list: its header, its empty text and its rows by link id. The
    // boxes stay; rows are added, dropped and moved in place, so a kept
    // row is never unmapped by a repaint.
    struct Section {
        Gtk::Box box{Gtk::Orientation::VERTICAL, 10};
        Gtk::Label header;
        Gtk::Label empty;
        std::map<std::string, Row> rows;
    };

    void repaint();
    void paintSection(Section& section, const ReferenceSection& model);
    Row makeRow(const ReferenceRow& row);

    std::shared_ptr<WorkspaceState> state_;
    std::string documentID_;
    IdleRepaint repaint_{[this] { repaint(); }};
    ReferencesPanelModel model_;
    bool painted_ = false;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 18};
    Gtk::Box loading_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Box readError_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label readErrorText_;
    Section outgoing_;
    Section incoming_;
    Gtk::Label incomplete_;
    std::vector<WorkspaceRelatedLink*> links_;
};

}  // namespace sorvane::workspace::ui
