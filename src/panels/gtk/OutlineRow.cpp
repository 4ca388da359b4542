#include "panels/gtk/OutlineRow.h"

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

}  // namespace sorvane::panels
