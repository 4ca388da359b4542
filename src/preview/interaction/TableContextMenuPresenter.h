#pragma once

#include "preview/interaction/core/TableMenuModel.h"

#include <functional>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GMenu GMenu;
typedef struct _GSimpleActionGroup GSimpleActionGroup;

namespace sorvane::preview::interaction {

/// The context menu of a Markdown table: "Table" with a "Row" and a "Column"
/// submenu whose items select, add, duplicate and delete rows and columns. It
/// only shows the menu and reports the chosen command ("insertRowAfter", ...)
/// to its handler; the caller's page performs the edit. Made for one menu;
/// keep it alive while the menu shows. Main thread.
class TableContextMenuPresenter {
public:
    using Context = TableContextMenuContext;

    TableContextMenuPresenter(Context context, std::function<void(const std::string& command)> actionHandler);
    ~TableContextMenuPresenter();
    TableContextMenuPresenter(const TableContextMenuPresenter&) = delete;
    TableContextMenuPresenter& operator=(const TableContextMenuPresenter&) = delete;

    /// Pops the menu up in `view` at the pointer and returns at once (the
    /// command arrives later through the handler). Nothing when the view is
    /// in no window.
    void present(GtkWidget* view);

    /// Calls the handler with `command`.
    void performTableCommand(const std::string& command);

    /// The menu and its actions ("table-menu.<command>"), for tests.
    GMenu* menu() const { return menu_; }
    GSimpleActionGroup* actions() const { return actions_; }

private:
    Context context_;
    std::function<void(const std::string&)> actionHandler_;
    GMenu* menu_ = nullptr;
    GSimpleActionGroup* actions_ = nullptr;
    GtkWidget* view_ = nullptr;
};

}  // namespace sorvane::preview::interaction
