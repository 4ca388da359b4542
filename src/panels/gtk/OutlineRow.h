#pragma once

#include "panels/core/OutlineState.h"

#include <giomm/liststore.h>
#include <glibmm/object.h>

#include <memory>
#include <vector>

namespace sorvane::panels {

/// A list-model item around one outline row; it shares the row with the
/// outline state, so patched line numbers show without a new item.
class OutlineRow : public Glib::Object {
public:
    static Glib::RefPtr<OutlineRow> create(std::shared_ptr<OutlineNode> node);

    const std::shared_ptr<OutlineNode>& node() const { return node_; }
    /// The child rows as a model, made once.
    Glib::RefPtr<Gio::ListStore<OutlineRow>> childModel();

    /// Whether the row can stand for `node` in a list: both have children or
    /// neither has (a list model asks only once whether a row has children).
    bool canShow(const OutlineNode& node) const { return node_->children.empty() == node.children.empty(); }
    /// The row stands for `node` from now on; its child rows, once made,
    /// are brought in step the same way, reusing rows where they can.
    void show(std::shared_ptr<OutlineNode> node);

    /// Brings `store` in step with `nodes`: rows that can show their node are
    /// kept and given it, the others replaced, the rest removed or added.
    static void reconcile(const Glib::RefPtr<Gio::ListStore<OutlineRow>>& store,
                          const std::vector<std::shared_ptr<OutlineNode>>& nodes);

protected:
    explicit OutlineRow(std::shared_ptr<OutlineNode> node);

private:
    std::shared_ptr<OutlineNode> node_;
    Glib::RefPtr<Gio::ListStore<OutlineRow>> children_;
};

}  // namespace sorvane::panels
