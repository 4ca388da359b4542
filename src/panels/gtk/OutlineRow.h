#pragma once

#include "panels/core/OutlineState.h"

#include <giomm/liststore.h>
#include <glibmm/object.h>

#include <memory>

namespace sorvane::panels {

/// A list-model item around one outline row; it shares the row with the
/// outline state, so patched line numbers show without a new item.
class OutlineRow : public Glib::Object {
public:
    static Glib::RefPtr<OutlineRow> create(std::shared_ptr<OutlineNode> node);

    const std::shared_ptr<OutlineNode>& node() const { return node_; }
    /// The child rows as a model, made once.
    Glib::RefPtr<Gio::ListStore<OutlineRow>> childModel();

protected:
    explicit OutlineRow(std::shared_ptr<OutlineNode> node);

private:
    std::shared_ptr<OutlineNode> node_;
    Glib::RefPtr<Gio::ListStore<OutlineRow>> children_;
};

}  // namespace sorvane::panels
