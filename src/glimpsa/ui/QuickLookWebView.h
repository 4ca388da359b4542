#pragma once

#include "glimpsa/CursorRegions.h"

#include <gdk/gdk.h>

#include <functional>
#include <optional>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace sorvane::glimpsa::ui {

/// The editing command a key press stands for in the preview.
enum class EditingCommand { selectAll, copy };

/// The plug-in's web view: the cursor-region script in the top frame, the
/// "velmoraCursorRegions" and "velmoraCopyCode" page messages, and the
/// Ctrl+A / Ctrl+C editing keys (a shortcut controller: with Shift, Alt or
/// Super added the keys are left to the page). Main thread; the web view is owned by its
/// GTK parent and this object by the web view (freed with it).
class QuickLookWebView {
public:
    /// Makes the view with a content manager of its own.
    static QuickLookWebView& create();
    /// The object of a view made by create(), or null.
    static QuickLookWebView* of(GtkWidget* widget);

    GtkWidget* widget() const { return widget_; }
    WebKitWebView* webView() const;

    /// The regions last reported, in view coordinates.
    const std::vector<CursorRegion>& cursorRegions() const { return cursorRegions_; }
    void clearCursorRegions() { cursorRegions_.clear(); }
    /// Replaces the regions with those of a message body; a body that is
    /// not an array changes nothing.
    void updateCursorRegions(const nlohmann::json& body);
    /// Puts a code block's text on the clipboard; a body that is not text
    /// changes nothing.
    void copyCode(const nlohmann::json& body);

    /// Runs an editing command on the page.
    void execute(EditingCommand command);
    /// Called after each command the keys ran (for tests).
    std::function<void(EditingCommand)> onEditingCommand;

private:
    QuickLookWebView() = default;
    GtkWidget* widget_ = nullptr;
    std::vector<CursorRegion> cursorRegions_;
};

}  // namespace sorvane::glimpsa::ui
