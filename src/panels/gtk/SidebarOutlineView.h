#pragma once

#include "panels/core/OutlineState.h"
#include "panels/gtk/OutlineRow.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/listview.h>
#include <gtkmm/noselection.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treelistmodel.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace sorvane::panels {

/// The outline of the shown document: a title row with the file name and
/// the heading tree. A click on a heading reports it; the selected row is
/// kept by the view (class "outline-selected") rather than by the list, so
/// only the window decides which heading is current. Never takes focus.
class SidebarOutlineView : public Gtk::Box {
public:
    SidebarOutlineView();
    ~SidebarOutlineView() override;

    /// Called with the heading's id and its current 1-based source line.
    std::function<void(std::int64_t id, std::int64_t sourceLine)> onSelectHeading;

    /// New text of the shown document; see OutlineState::update.
    OutlineRender update(const std::string& markdown, const std::string& fileName,
                         const std::optional<std::string>& fileURL);
    /// The same with the headings of `markdown` computed elsewhere.
    OutlineRender update(const std::string& markdown, const std::vector<TOCItem>& items,
                         const std::string& fileName, const std::optional<std::string>& fileURL);
    OutlineRender renderOutline(const std::vector<TOCItem>& items, const std::string& fileName);
    /// Marks the heading (expanding its ancestors), or clears the mark.
    void selectHeading(std::optional<std::int64_t> id);

    std::optional<std::int64_t> selectedHeading() const { return selected_; }
    const OutlineState& state() const { return state_; }
    /// The list position of a heading's row, when it is shown.
    std::optional<unsigned> rowOf(std::int64_t id) const;
    /// Activates the row at `position` as a click does.
    void activateRow(unsigned position);

private:
    void rebuild();
    void showRow(Gtk::Widget& widget, const OutlineRow& row);
    void refreshSelection();
    static void markRow(Gtk::Widget& row, bool selected);

    OutlineState state_;
    std::optional<std::int64_t> selected_;
    Gtk::Label title_;
    Gtk::ScrolledWindow scroller_;
    Gtk::ListView list_;
    Glib::RefPtr<Gio::ListStore<OutlineRow>> roots_;
    Glib::RefPtr<Gtk::TreeListModel> tree_;
    Glib::RefPtr<Gtk::NoSelection> selection_;
    // The row widgets now bound, with their rows.
    std::map<Gtk::Widget*, Glib::RefPtr<OutlineRow>> bound_;
};

}  // namespace sorvane::panels
