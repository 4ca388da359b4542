/*
 * Strips the reload items from a web view's context menu before WebKit shows it. The signal is
 * connected with this object as its data, which is how the destructor finds and disconnects the
 * handler.
 */
#include "preview/interaction/PreviewContextMenu.h"

#include <webkit/webkit.h>

#include <vector>

namespace sorvane::preview::interaction {
namespace {

gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) {
    PreviewContextMenu::removeReloadItems(menu);
    // FALSE lets WebKit go on to show the edited menu; TRUE would suppress it.
    return FALSE;
}

}  // namespace

PreviewContextMenu::PreviewContextMenu(MarkdownWebView& view) : view_(view) {
    g_signal_connect(view_.webView(), "context-menu", G_CALLBACK(onContextMenu), this);
}

PreviewContextMenu::~PreviewContextMenu() { g_signal_handlers_disconnect_by_data(view_.webView(), this); }

void PreviewContextMenu::removeReloadItems(WebKitContextMenu* menu) {
    // Items are collected first and removed after the walk, because removing one during it could
    // free the list node that the loop steps from.
    std::vector<WebKitContextMenuItem*> reloads;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(node->data);
        if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item)) removeReloadItems(submenu);
        if (webkit_context_menu_item_get_stock_action(item) == WEBKIT_CONTEXT_MENU_ACTION_RELOAD) reloads.push_back(item);
    }
    for (WebKitContextMenuItem* item : reloads) webkit_context_menu_remove(menu, item);
}

}  // namespace sorvane::preview::interaction
