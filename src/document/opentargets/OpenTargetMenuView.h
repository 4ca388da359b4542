#pragma once

#include "document/opentargets/core/OpenTargetMenus.h"

#include <gtkmm/box.h>

#include <functional>

namespace sorvane::document {

/// An open-target menu as rows of a popover: a 16 px application icon, the
/// title and a check mark for picks; disabled headers and empty states;
/// separators. A click on a pick reports its row.
class OpenTargetMenuView : public Gtk::Box {
public:
    OpenTargetMenuView(const OpenTargetMenu& menu, std::function<void(const OpenTargetMenuRow&)> picked);

    const OpenTargetMenu& menu() const { return menu_; }
    /// Acts as a click on the row at `index` does; nothing for rows that
    /// cannot be picked.
    void activateRow(std::size_t index);

private:
    OpenTargetMenu menu_;
    std::function<void(const OpenTargetMenuRow&)> picked_;
};

}  // namespace sorvane::document
