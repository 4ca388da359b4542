// The page-to-application messages of MarkdownWebView.
#include "platform/log/Logger.h"
#include "preview/webview/MarkdownWebView.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cmath>

namespace sorvane::preview {
namespace {

// A widget has no root until it sits in a window's widget tree, and a root need not be a
// GtkWindow. Both cases give null, which the popup service accepts as a parent.
GtkWindow* windowOf(GtkWidget* widget) {
    GtkRoot* root = gtk_widget_get_root(widget);
    return root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

// The logger is built on the first call, so it does not depend on the order in which other files'
// statics are set up.
const platform::Logger& perfLog() {
    static const platform::Logger logger{platform::appSubsystem(), "perf"};
    return logger;
}

}  // namespace

// A body that does not parse is dropped before any state changes. The branch is picked at compile
// time from the message's type; a type without a branch is ignored with no compile error, so a new
// message needs its own branch here.
void MarkdownWebView::handleScriptMessage(const nlohmann::json& body) {
    auto message = parseHostMessage(body);
    if (!message) return;
    std::visit(
        [this](auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, TaskCheckboxMessage>) {
                if (taskCheckboxToggled) taskCheckboxToggled(m.line, m.checked);
            } else if constexpr (std::is_same_v<M, HeightMessage>) {
                // Stored without the zoom, so that setPageZoom can scale it again later. A
                // reported 812.3 is kept as 813, and at zoom 1.5 the callback gets 1219.5.
                lastReportedDocumentHeight_ = std::ceil(m.value);
                if (heightDidChange) heightDidChange(lastReportedDocumentHeight_ * pageZoom());
            } else if constexpr (std::is_same_v<M, PointerPositionMessage>) {
                if (pointerDocumentYDidChange) pointerDocumentYDidChange(m.value);
            } else if constexpr (std::is_same_v<M, LinkContextMenuMessage>) {
                if (linkContextMenuRequested) linkContextMenuRequested(m.url);
            } else if constexpr (std::is_same_v<M, ScrollPositionMessage>) {
                // Set before the callback, which carries no position of its own.
                lastReportedScrollY_ = m.value;
                // WebKitGTK scrolls inside the web process: the page's
                // report is the only scroll notification there is.
                if (scrollDidChange) scrollDidChange();
            } else if constexpr (std::is_same_v<M, LogMessage>) {
                perfLog().debug("{}", m.message);
            } else if constexpr (std::is_same_v<M, MermaidHoverMessage>) {
                // The magnification methods read this to decide whether a new pinch may zoom the
                // page.
                isPointerOverMermaidFigure_ = m.value;
            } else if constexpr (std::is_same_v<M, MermaidPopupMessage>) {
                if (dependencies_.popups) dependencies_.popups->showMermaidDiagram(m.svg, m.sectionTitle, windowOf(widget()));
            } else if constexpr (std::is_same_v<M, TablePopupMessage>) {
                if (dependencies_.popups)
                    dependencies_.popups->showTable(m.markdown, m.title, currentAssetBase_, windowOf(widget()));
            } else if constexpr (std::is_same_v<M, CopyCodeMessage>) {
                copyToClipboard(m.value);
            } else if constexpr (std::is_same_v<M, ScrollMessage>) {
                if (scrollCommandRequested) scrollCommandRequested(m.command);
            }
        },
        *message);
}

void MarkdownWebView::copyToClipboard(const std::string& text) {
    gdk_clipboard_set_text(gtk_widget_get_clipboard(widget()), text.c_str());
}

}  // namespace sorvane::preview
