/*
 * Builds the menu of one table, pops it up and reports the chosen command. The constructor creates
 * the whole menu and one action group shared by the row and column submenus; present only installs
 * that group on the widget and opens the menu. A chosen item activates its action, which calls
 * performTableCommand and through it the handler. Enabled states are fixed at construction, so a
 * changed table context needs a new presenter.
 */
#include "preview/interaction/TableContextMenuPresenter.h"

#include "platform/l10n/Localization.h"
#include "preview/interaction/detail/PopoverPlacement.h"

#include <gtk/gtk.h>

#include <vector>

namespace sorvane::preview::interaction {
namespace {

constexpr const char* kActionGroup = "table-menu";

std::string localizedItem(const std::string& title) {
    // The titles are fixed English keys of TableMenuModel.
    return platform::localized(title.c_str(), "Table context menu item");
}

// Separators become section boundaries, the way GMenu draws them.
GMenu* submenu(const std::vector<TableMenuEntry>& entries, GSimpleActionGroup* actions,
               TableContextMenuPresenter* presenter) {
    GMenu* menu = g_menu_new();
    GMenu* section = g_menu_new();
    // Entries A, B, separator, C give the sections [A, B] and [C]. The menu takes its own
    // reference to the closed section, so ours is dropped and `section` again holds one new, owned
    // model.
    auto closeSection = [&] {
        g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
        g_object_unref(section);
        section = g_menu_new();
    };
    for (const auto& entry : entries) {
        if (entry.isSeparator()) {
            closeSection();
            continue;
        }
        // The command doubles as the action name. Rows and columns share the group, where adding a
        // second action of the same name replaces the first, so commands must differ across both
        // submenus.
        GSimpleAction* action = g_simple_action_new(entry.command.c_str(), nullptr);
        g_simple_action_set_enabled(action, entry.enabled);
        // The action owns this copy, because the entry list is gone by the time an item is chosen.
        g_object_set_data_full(G_OBJECT(action), "command", g_strdup(entry.command.c_str()), g_free);
        g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction* self, GVariant*, gpointer data) {
                             auto* command = static_cast<const char*>(g_object_get_data(G_OBJECT(self), "command"));
                             static_cast<TableContextMenuPresenter*>(data)->performTableCommand(command);
                         }),
                         presenter);
        g_action_map_add_action(G_ACTION_MAP(actions), G_ACTION(action));
        g_object_unref(action);
        const std::string detailed = std::string(kActionGroup) + "." + entry.command;
        g_menu_append(section, localizedItem(entry.title).c_str(), detailed.c_str());
    }
    // The last section has no separator after it and is added here; an empty list gives one empty
    // section.
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    return menu;
}

}  // namespace

TableContextMenuPresenter::TableContextMenuPresenter(Context context,
                                                     std::function<void(const std::string&)> actionHandler)
    : context_(context), actionHandler_(std::move(actionHandler)) {
    // Must exist before the submenus are built, as they add their actions to it.
    actions_ = g_simple_action_group_new();
    GMenu* rows = submenu(rowMenuEntries(context_), actions_, this);
    GMenu* columns = submenu(columnMenuEntries(context_), actions_, this);
    GMenu* table = g_menu_new();
    g_menu_append_submenu(table, SV_L10N("Row", "Table context menu submenu").c_str(), G_MENU_MODEL(rows));
    g_menu_append_submenu(table, SV_L10N("Column", "Table context menu submenu").c_str(), G_MENU_MODEL(columns));
    // The parent menu holds its own references to both submenus.
    g_object_unref(rows);
    g_object_unref(columns);
    menu_ = g_menu_new();
    g_menu_append_section(menu_, SV_L10N("Table", "Table context menu title").c_str(), G_MENU_MODEL(table));
    g_object_unref(table);
}

TableContextMenuPresenter::~TableContextMenuPresenter() {
    // The names are read from the group itself, so each action gets disconnected whatever the
    // context produced. An open menu or the widget may keep the actions alive longer than this
    // object.
    gchar** names = g_action_group_list_actions(G_ACTION_GROUP(actions_));
    for (gchar** name = names; *name; ++name)
        g_signal_handlers_disconnect_by_data(g_action_map_lookup_action(G_ACTION_MAP(actions_), *name), this);
    g_strfreev(names);
    if (view_) {
        gtk_widget_insert_action_group(view_, kActionGroup, nullptr);
        g_object_unref(view_);
    }
    g_object_unref(actions_);
    g_object_unref(menu_);
}

void TableContextMenuPresenter::present(GtkWidget* view) {
    GtkRoot* root = gtk_widget_get_root(view);
    if (!root || !GTK_IS_WINDOW(root)) return;
    // A repeated call for the same view keeps the installed group. For another view the group is
    // first taken off the old widget.
    if (view_ != view) {
        if (view_) {
            gtk_widget_insert_action_group(view_, kActionGroup, nullptr);
            g_object_unref(view_);
        }
        // The reference keeps the widget valid until the group is removed from it, here or in the
        // destructor.
        view_ = GTK_WIDGET(g_object_ref(view));
        gtk_widget_insert_action_group(view_, kActionGroup, G_ACTION_GROUP(actions_));
    }
    detail::popUpMenuAtPointer(view_, G_MENU_MODEL(menu_));
}

void TableContextMenuPresenter::performTableCommand(const std::string& command) {
    // Without a handler the command is dropped.
    if (actionHandler_) actionHandler_(command);
}

}  // namespace sorvane::preview::interaction
