/*
 * Keeps a tree of list items in step with a tree of outline nodes, reusing items where it can.
 * Child stores are made on first request; after that show and reconcile call each other down the
 * levels that already have one.
 */
#include "panels/gtk/OutlineRow.h"

#include <algorithm>

namespace sorvane::panels {

OutlineRow::OutlineRow(std::shared_ptr<OutlineNode> node) : Glib::ObjectBase(typeid(OutlineRow)), node_(std::move(node)) {}

Glib::RefPtr<OutlineRow> OutlineRow::create(std::shared_ptr<OutlineNode> node)
{
    return Glib::make_refptr_for_instance<OutlineRow>(new OutlineRow(std::move(node)));
}

Glib::RefPtr<Gio::ListStore<OutlineRow>> OutlineRow::childModel()
{
    if (!children_) {
        children_ = Gio::ListStore<OutlineRow>::create();
        for (const auto& child : node_->children) children_->append(OutlineRow::create(child));
    }
    return children_;
}

void OutlineRow::show(std::shared_ptr<OutlineNode> node)
{
    node_ = std::move(node);
    if (children_) reconcile(children_, node_->children);
}

void OutlineRow::reconcile(const Glib::RefPtr<Gio::ListStore<OutlineRow>>& store,
                           const std::vector<std::shared_ptr<OutlineNode>>& nodes)
{
    // With 5 rows and 3 nodes, kept is 3 and the last splice removes 2 rows; with 3 rows and 5
    // nodes it adds 2.
    const guint kept = std::min<guint>(store->get_n_items(), static_cast<guint>(nodes.size()));
    for (guint i = 0; i < kept; ++i) {
        auto row = store->get_item(i);
        if (row->canShow(*nodes[i])) {
            row->show(nodes[i]);
        } else {
            // A new item makes the list model ask afresh whether it has children.
            store->splice(i, 1, std::vector<Glib::RefPtr<OutlineRow>>{create(nodes[i])});
        }
    }
    // One change for the whole tail, so that a list follows in one step.
    std::vector<Glib::RefPtr<OutlineRow>> added;
    for (std::size_t i = kept; i < nodes.size(); ++i) added.push_back(create(nodes[i]));
    store->splice(kept, store->get_n_items() - kept, added);
}

}  // namespace sorvane::panels
