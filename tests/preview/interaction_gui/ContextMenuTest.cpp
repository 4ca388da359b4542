/*
 * Checks two context menus against live GTK and WebKit objects. The web view's own menu is edited
 * in place when the view emits its signal, and the tests read back which items are left. The table
 * menu is a GMenu whose items name actions in a group, so its tests look at the menu's structure,
 * at the state of the actions and at the command that reaches the callback.
 */
#include "InteractionFixture.h"

#include "preview/interaction/PreviewContextMenu.h"
#include "preview/interaction/TableContextMenuPresenter.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace sorvane::preview::interaction {
namespace {

using test::pump;
using test::waitUntil;

// Reduces a menu to its stock actions in order, which makes it comparable as a vector. The list
// belongs to the menu and is not freed here. An item that is not a stock item, such as one with a
// submenu, reports the custom action.
std::vector<WebKitContextMenuAction> actionsOf(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuAction> actions;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next)
        actions.push_back(webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(node->data)));
    return actions;
}

// The new item has a floating reference, which the menu takes over when the item is appended, so
// the callers release nothing.
WebKitContextMenuItem* stock(WebKitContextMenuAction action) {
    return webkit_context_menu_item_new_from_stock_action(action);
}

class ContextMenuTest : public test::InteractionFixture {};

TEST_F(ContextMenuTest, TheWebViewsMenuLosesReloadAlsoInSubmenus) {
    // Nothing calls this object directly. It has to be alive when the signal is emitted below,
    // since it does its work from there.
    PreviewContextMenu contextMenu(*view);
    show("<p>text</p>");
    WebKitContextMenu* submenu = webkit_context_menu_new();
    // Reload is placed in the submenu as well as in the top menu, so removing it from only one
    // level would fail the test.
    webkit_context_menu_append(submenu, stock(WEBKIT_CONTEXT_MENU_ACTION_RELOAD));
    webkit_context_menu_append(submenu, stock(WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL));
    WebKitContextMenu* menu = webkit_context_menu_new();
    webkit_context_menu_append(menu, stock(WEBKIT_CONTEXT_MENU_ACTION_COPY));
    webkit_context_menu_append(menu, stock(WEBKIT_CONTEXT_MENU_ACTION_RELOAD));
    webkit_context_menu_append(menu, webkit_context_menu_item_new_with_submenu("More", submenu));
    webkit_context_menu_append(menu, stock(WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT));

    // Through the signal the web view emits before it shows its menu.
    GObject* hit = G_OBJECT(g_object_new(WEBKIT_TYPE_HIT_TEST_RESULT, nullptr));
    // Starts as TRUE so that the FALSE expected below must come from the emission.
    gboolean handled = TRUE;
    g_signal_emit_by_name(view->webView(), "context-menu", menu, hit, &handled);
    EXPECT_FALSE(handled);  // the edited menu is still shown
    // The custom action in the middle is the "More" item. It survives, and the order of the
    // remaining items is unchanged.
    EXPECT_EQ(actionsOf(menu), (std::vector<WebKitContextMenuAction>{WEBKIT_CONTEXT_MENU_ACTION_COPY,
                                                                     WEBKIT_CONTEXT_MENU_ACTION_CUSTOM,
                                                                     WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT}));
    EXPECT_EQ(actionsOf(submenu), std::vector<WebKitContextMenuAction>{WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL});
    g_object_unref(hit);
    g_object_unref(menu);
}

// ---- The table menu -------------------------------------------------------------

struct MenuEntry {
    std::string label;
    std::string action;
    bool operator==(const MenuEntry&) const = default;
};

// The entries of a menu, sections flattened, with "-" between sections.
std::vector<MenuEntry> flatten(GMenuModel* menu) {
    std::vector<MenuEntry> entries;
    for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
        // A non-null link is a new reference and is released once its entries are copied. The
        // first section gets no "-" before it, so three sections give two separators.
        if (GMenuModel* section = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SECTION)) {
            if (i > 0) entries.push_back({"-", ""});
            auto inner = flatten(section);
            entries.insert(entries.end(), inner.begin(), inner.end());
            g_object_unref(section);
            continue;
        }
        // Both start as null because a missing attribute leaves the variable untouched. Such an
        // entry then gets an empty string.
        gchar* label = nullptr;
        gchar* action = nullptr;
        g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
        entries.push_back({label ? label : "", action ? action : ""});
        // The "s" format hands out a copy that the caller owns. It is freed only after push_back
        // has made its own strings, and g_free accepts null.
        g_free(label);
        g_free(action);
    }
    return entries;
}

// The table entries sit in a section at position 0 of the menu, with the row submenu at index 0
// and the column submenu at index 1. The caller owns the returned reference and must release it.
GMenuModel* submenuOf(GMenu* menu, int index) {
    GMenuModel* table = g_menu_model_get_item_link(G_MENU_MODEL(menu), 0, G_MENU_LINK_SECTION);
    GMenuModel* submenu = g_menu_model_get_item_link(table, index, G_MENU_LINK_SUBMENU);
    // The submenu has its own reference, so releasing the section here does not affect it.
    g_object_unref(table);
    return submenu;
}

TEST_F(ContextMenuTest, TableMenuHasRowAndColumnSubmenus) {
    TableContextMenuPresenter presenter({true, true, true, true, true}, [](const std::string&) {});
    GMenuModel* top = G_MENU_MODEL(presenter.menu());
    gchar* title = nullptr;
    // Item 0 is the section itself, so this label is the heading shown above the two submenus.
    g_menu_model_get_item_attribute(top, 0, G_MENU_ATTRIBUTE_LABEL, "s", &title);
    EXPECT_STREQ(title, "Table");
    g_free(title);
    GMenuModel* rows = submenuOf(presenter.menu(), 0);
    GMenuModel* columns = submenuOf(presenter.menu(), 1);
    // The part before the dot is the name of the action group and the part after it is the
    // command. The two must match what the presenter installs, or the items have no action to
    // trigger.
    EXPECT_EQ(flatten(rows), (std::vector<MenuEntry>{{"Select Row", "table-menu.selectRow"},
                                                     {"-", ""},
                                                     {"Add Row Above", "table-menu.insertRowBefore"},
                                                     {"Add Row Below", "table-menu.insertRowAfter"},
                                                     {"-", ""},
                                                     {"Duplicate Row", "table-menu.duplicateRow"},
                                                     {"-", ""},
                                                     {"Delete Row", "table-menu.deleteRow"}}));
    EXPECT_EQ(flatten(columns), (std::vector<MenuEntry>{{"Select Column", "table-menu.selectColumn"},
                                                        {"-", ""},
                                                        {"Add Column Left", "table-menu.insertColumnBefore"},
                                                        {"Add Column Right", "table-menu.insertColumnAfter"},
                                                        {"-", ""},
                                                        {"Delete Column", "table-menu.deleteColumn"}}));
    g_object_unref(rows);
    g_object_unref(columns);
}

TEST_F(ContextMenuTest, TableMenuEnablesByContextAndReportsTheCommand) {
    std::vector<std::string> commands;
    // The callback refers to the vector above, which is declared first and so outlives the
    // presenter. Only the fourth flag is set, the one that allows deleting a column.
    TableContextMenuPresenter presenter({false, false, false, true, false},
                                        [&](const std::string& command) { commands.push_back(command); });
    show("<p>table</p>");
    presenter.present(view->widget());
    // Lets pending main loop work finish, so that the checks below see the state after presenting.
    drainMainContext();
    GActionGroup* actions = G_ACTION_GROUP(presenter.actions());
    EXPECT_FALSE(g_action_group_get_action_enabled(actions, "deleteRow"));
    EXPECT_FALSE(g_action_group_get_action_enabled(actions, "selectRow"));
    EXPECT_TRUE(g_action_group_get_action_enabled(actions, "insertRowAfter"));
    EXPECT_TRUE(g_action_group_get_action_enabled(actions, "deleteColumn"));
    // The action is absent here, not just disabled, because the fifth flag is off.
    EXPECT_FALSE(g_action_group_has_action(actions, "duplicateRow"));
    // Activated the way a menu item does, through the view's action muxer.
    EXPECT_TRUE(gtk_widget_activate_action(view->widget(), "table-menu.insertRowAfter", nullptr));
    // The callback receives the bare command, without the "table-menu." prefix that was needed to
    // activate it.
    EXPECT_EQ(commands, std::vector<std::string>{"insertRowAfter"});
}

TEST_F(ContextMenuTest, TableMenuOutsideAWindowShowsNothing) {
    std::vector<std::string> commands;
    TableContextMenuPresenter presenter({true, true, true, true, true},
                                        [&](const std::string& command) { commands.push_back(command); });
    GtkWidget* loose = gtk_label_new("x");
    // A new widget has a floating reference. No parent takes this one, so the test takes it over
    // and releases it at the end.
    g_object_ref_sink(loose);
    presenter.present(loose);
    // Activation fails because no such action can be reached from the label. Presenting outside a
    // window must therefore not leave a usable action group behind.
    EXPECT_FALSE(gtk_widget_activate_action(loose, "table-menu.insertRowAfter", nullptr));
    EXPECT_TRUE(commands.empty());
    g_object_unref(loose);
}

}  // namespace
}  // namespace sorvane::preview::interaction
