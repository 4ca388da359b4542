#pragma once

#include "preview/webview/MarkdownWebView.h"

typedef struct _WebKitContextMenu WebKitContextMenu;

namespace sorvane::preview::interaction {

/// The web view's own context menu of one preview (shown over selected
/// text; links get the link menu): WebKit's items without "Reload", which
/// would load the page from its address instead of re-rendering the
/// document. Main thread; the view must outlive this object.
class PreviewContextMenu {
public:
    explicit PreviewContextMenu(MarkdownWebView& view);
    ~PreviewContextMenu();
    PreviewContextMenu(const PreviewContextMenu&) = delete;
    PreviewContextMenu& operator=(const PreviewContextMenu&) = delete;

    /// Removes every reload item from `menu` and its submenus (submenus
    /// first), keeping the order of the rest; adds nothing.
    static void removeReloadItems(WebKitContextMenu* menu);

private:
    MarkdownWebView& view_;
};

}  // namespace sorvane::preview::interaction
