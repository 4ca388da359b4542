#pragma once

#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/content/IdleRepaint.h"
#include "workspace/ui/content/SystemOpener.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/scrolledwindow.h>
#include <giomm/simpleactiongroup.h>

#include <map>
#include <memory>
#include <string>

namespace sorvane::workspace::ui {

class WorkspaceLink;
class WorkspaceQuickPreview;
class WorkspaceSampleDocumentRow;

/// One row of the hit list: kind icon, title, snippet with its matched
/// words emphasised, path and the video time. A click selects, a double
/// click opens.
class WorkspaceHitRow : public Gtk::Box {
public:
    WorkspaceHitRow(std::shared_ptr<WorkspaceState> state, const SearchHitDisplay& hit);
    void update(const SearchHitDisplay& hit, bool selected);
    const std::string& hitID() const { return hit_.id; }
    Gtk::Label& snippetLabel() { return snippet_; }
    Gtk::Label& timeLabel() { return time_; }

private:
    std::weak_ptr<WorkspaceState> state_;
    SearchHitDisplay hit_;
    Gtk::Image icon_;
    Gtk::Label title_;
    Gtk::Label snippet_;
    Gtk::Label path_;
    Gtk::Label time_;
};

/// The search results of a query (route search and stars): header with the
/// count and the filter menu, the kind filter row, and the list beside its
/// preview; in sample mode the sample documents and their quick preview.
class WorkspaceSearchPage : public Gtk::Box {
public:
    WorkspaceSearchPage(std::shared_ptr<WorkspaceState> state, std::shared_ptr<SystemOpener> opener);
    ~WorkspaceSearchPage() override;

    /// Repaints now when a repaint is pending.
    void flush() { repaint_.flush(); }
    Gtk::Widget& listColumn() { return listColumn_; }
    Gtk::Widget& previewColumn() { return previewColumn_; }
    Gtk::Label& countLabel() { return count_; }
    /// The row of the hit `id`, when shown.
    WorkspaceHitRow* hitRow(const std::string& id);
    /// The preview's reveal link, when the preview shows a library hit.
    WorkspaceLink* revealLink() const { return revealLink_; }
    /// The row of the sample document `id`, when shown.
    WorkspaceSampleDocumentRow* sampleRow(const std::string& id);
    /// The preview of the selected sample document, when shown.
    WorkspaceQuickPreview* quickPreview() const { return quickPreview_; }
    Gtk::Box& footer() { return footer_; }

private:
    void repaint();
    void repaintHits();
    void repaintDocuments();
    void repaintPreview();
    bool handleKey(guint key, Gdk::ModifierType modifiers);
    void scrollToSelection();

    std::shared_ptr<WorkspaceState> state_;
    std::shared_ptr<SystemOpener> opener_;
    IdleRepaint repaint_{[this] { repaint(); }};
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 14};
    Gtk::Box backSlot_{Gtk::Orientation::HORIZONTAL};
    Gtk::Label title_;
    Gtk::Label count_;
    Gtk::MenuButton filter_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gio::SimpleAction> previewAction_;
    Glib::RefPtr<Gio::SimpleAction> dateAction_;
    Gtk::Box kindRow_{Gtk::Orientation::HORIZONTAL, 12};
    std::vector<Gtk::Button*> kindButtons_;
    Gtk::DropDown sort_;
    bool updatingSort_ = false;
    Gtk::Grid body_;
    Gtk::Box listColumn_{Gtk::Orientation::VERTICAL};
    Gtk::ScrolledWindow scroller_;
    Gtk::Box rows_{Gtk::Orientation::VERTICAL};
    Gtk::Box stateBlock_{Gtk::Orientation::VERTICAL};
    Gtk::Box footer_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Box previewColumn_{Gtk::Orientation::VERTICAL};
    std::map<std::string, WorkspaceHitRow*> hitRows_;
    std::map<std::string, WorkspaceSampleDocumentRow*> sampleRows_;
    WorkspaceQuickPreview* quickPreview_ = nullptr;
    std::string shownPreviewKey_;
    WorkspaceLink* revealLink_ = nullptr;
    std::string scrolledTo_;
    sigc::connection scrollIdle_;
    bool wasIndexed_ = false;
};

}  // namespace sorvane::workspace::ui
