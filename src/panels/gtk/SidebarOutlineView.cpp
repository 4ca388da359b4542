/*
 * Shows a document's headings as a tree and reports the one clicked. state_ works out what a new
 * text changes; only when it answers rebuilt does the view bring its rows in step, reopen the
 * whole tree and drop the selection. The list itself selects nothing: selected_ holds the chosen
 * heading, and a style class shows it on the widgets in bound_, set when a widget is bound, after
 * a rebuild and when the selection changes.
 */
#include "panels/gtk/SidebarOutlineView.h"

#include "panels/gtk/PanelStyle.h"

#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/treeexpander.h>

namespace sorvane::panels {

namespace {

Glib::RefPtr<OutlineRow> rowItem(const Glib::RefPtr<Glib::ObjectBase>& item)
{
    // A tree list wraps its items, so the outline row sits one level down; null or another type of
    // item gives null.
    auto listRow = std::dynamic_pointer_cast<Gtk::TreeListRow>(item);
    if (!listRow) return nullptr;
    return std::dynamic_pointer_cast<OutlineRow>(listRow->get_item());
}

}  // namespace

SidebarOutlineView::SidebarOutlineView() : Gtk::Box(Gtk::Orientation::VERTICAL)
{
    installPanelStyle();
    add_css_class("sidebar-outline");
    set_focusable(false);
    title_.set_xalign(0);
    title_.set_margin(8);
    title_.set_ellipsize(Pango::EllipsizeMode::END);
    title_.add_css_class("heading");
    title_.set_visible(false);
    append(title_);

    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* expander = Gtk::make_managed<Gtk::TreeExpander>();
        auto* label = Gtk::make_managed<Gtk::Label>();
        label->set_xalign(0);
        label->set_margin_start(2);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->set_single_line_mode(true);
        expander->set_child(*label);
        expander->set_focusable(false);
        item->set_child(*expander);
        item->set_activatable(true);
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* expander = dynamic_cast<Gtk::TreeExpander*>(item->get_child());
        auto listRow = std::dynamic_pointer_cast<Gtk::TreeListRow>(item->get_item());
        auto row = rowItem(item->get_item());
        if (!expander || !row) return;
        expander->set_list_row(listRow);
        bound_[expander] = row;
        showRow(*expander, *row);
    });
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        bound_.erase(item->get_child());
    });

    roots_ = Gio::ListStore<OutlineRow>::create();
    // Passthrough off gives the TreeListRow wrappers that rowItem unwraps; autoexpand on opens new
    // rows at once.
    tree_ = Gtk::TreeListModel::create(
        roots_,
        [](const Glib::RefPtr<Glib::ObjectBase>& item) -> Glib::RefPtr<Gio::ListModel> {
            auto row = std::dynamic_pointer_cast<OutlineRow>(item);
            if (!row || row->node()->children.empty()) return nullptr;
            // The row keeps this store, so later changes made by OutlineRow::show reach the tree
            // without a new model.
            return row->childModel();
        },
        false, true);
    selection_ = Gtk::NoSelection::create(tree_);
    list_.set_model(selection_);
    list_.set_factory(factory);
    list_.set_single_click_activate(true);
    list_.set_focusable(false);
    // Neither the list nor its rows take focus: keys stay with the document.
    list_.set_can_focus(false);
    list_.add_css_class("navigation-sidebar");
    list_.signal_activate().connect([this](unsigned position) { activateRow(position); });
    scroller_.set_child(list_);
    scroller_.set_vexpand(true);
    scroller_.set_can_focus(false);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    append(scroller_);
    rebuild();
}

SidebarOutlineView::~SidebarOutlineView()
{
    // The rows unbind while this object's members still exist.
    gtk_list_view_set_model(list_.gobj(), nullptr);
    gtk_list_view_set_factory(list_.gobj(), nullptr);
}

OutlineRender SidebarOutlineView::update(const std::string& markdown, const std::string& fileName,
                                         const std::optional<std::string>& fileURL)
{
    const OutlineRender result = state_.update(markdown, fileName, fileURL);
    if (result == OutlineRender::rebuilt) rebuild();
    return result;
}

OutlineRender SidebarOutlineView::update(const std::string& markdown, const std::vector<TOCItem>& items,
                                         const std::string& fileName, const std::optional<std::string>& fileURL)
{
    const OutlineRender result = state_.update(markdown, items, fileName, fileURL);
    if (result == OutlineRender::rebuilt) rebuild();
    return result;
}

OutlineRender SidebarOutlineView::renderOutline(const std::vector<TOCItem>& items, const std::string& fileName)
{
    const OutlineRender result = state_.render(items, fileName);
    if (result == OutlineRender::rebuilt) rebuild();
    return result;
}

void SidebarOutlineView::rebuild()
{
    // Has to precede the showRow calls below, which could otherwise mark a heading by an id from
    // the old outline; nothing is selected until the next selectHeading.
    selected_.reset();
    // The rows stay and take the new headings where the tree's shape allows:
    // a new document often shares most of its outline's shape, and making
    // hundreds of rows and their widgets anew held the main loop up for tens
    // of milliseconds on each switch.
    OutlineRow::reconcile(roots_, state_.roots());
    // A kept row with a new node is the same item to the list, which does not bind it again, so
    // its label is refreshed here.
    for (auto& [widget, row] : bound_) showRow(*widget, *row);
    // All open, as new rows are; a row the user closed opens again.
    for (unsigned i = 0; i < tree_->get_n_items(); ++i) {
        // Opening a row adds its children after it and raises the count, so deeper levels are
        // reached in the same pass: one root with two children goes from 1 row to 3.
        auto listRow = tree_->get_row(i);
        if (listRow && listRow->is_expandable() && !listRow->get_expanded()) listRow->set_expanded(true);
    }
    title_.set_text(state_.titleRow().value_or(""));
    title_.set_visible(state_.titleRow().has_value());
}

void SidebarOutlineView::showRow(Gtk::Widget& widget, const OutlineRow& row)
{
    auto* expander = dynamic_cast<Gtk::TreeExpander*>(&widget);
    if (auto* label = expander ? dynamic_cast<Gtk::Label*>(expander->get_child()) : nullptr) {
        if (label->get_text().raw() != row.node()->title) label->set_text(row.node()->title);
    }
    markRow(widget, selected_ == row.node()->headingID);
}

// Counts only rows in open branches, so a heading under a closed one gives nothing.
std::optional<unsigned> SidebarOutlineView::rowOf(std::int64_t id) const
{
    if (!tree_) return std::nullopt;
    for (unsigned i = 0; i < tree_->get_n_items(); ++i) {
        auto row = rowItem(tree_->get_object(i));
        if (row && row->node()->headingID == id) return i;
    }
    return std::nullopt;
}

void SidebarOutlineView::activateRow(unsigned position)
{
    if (!tree_ || position >= tree_->get_n_items()) return;
    auto row = rowItem(tree_->get_object(position));
    if (!row) return;
    // The line is read from the node at the moment of the click, so it is the latest one state_
    // has put there.
    if (onSelectHeading) onSelectHeading(row->node()->headingID, row->node()->sourceLine);
}

void SidebarOutlineView::selectHeading(std::optional<std::int64_t> id)
{
    // An id the outline does not hold clears the selection.
    if (id && !state_.findNode(*id)) id.reset();
    if (id) {
        for (const auto& ancestor : state_.ancestors(*id)) {
            for (unsigned i = 0; tree_ && i < tree_->get_n_items(); ++i) {
                // The row count changes with an opening, so the search starts from the top for
                // each ancestor. Nodes are compared by pointer, since rows share them with state_.
                auto listRow = tree_->get_row(i);
                auto row = listRow ? std::dynamic_pointer_cast<OutlineRow>(listRow->get_item()) : nullptr;
                if (row && row->node() == ancestor) {
                    listRow->set_expanded(true);
                    break;
                }
            }
        }
    }
    // Tested only after the ancestors are open, so choosing the same heading again still uncovers
    // it when the user has closed a branch above.
    if (selected_ == id) return;
    // Opening may have bound rows under the old selection, so the widgets are marked again once
    // the new one is stored.
    selected_ = id;
    refreshSelection();
}

void SidebarOutlineView::refreshSelection()
{
    for (auto& [widget, row] : bound_) markRow(*widget, selected_ == row->node()->headingID);
}

void SidebarOutlineView::markRow(Gtk::Widget& row, bool selected)
{
    if (selected) row.add_css_class("outline-selected");
    else row.remove_css_class("outline-selected");
}

}  // namespace sorvane::panels
