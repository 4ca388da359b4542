#pragma once

#include "preview/interaction/PreviewScrolling.h"
#include "preview/webview/MarkdownWebView.h"
#include "workspace/reader/ReaderScrollChain.h"

#include <gtkmm/scrolledwindow.h>

#include <functional>

namespace sorvane::workspace::ui {

/// Routes scrolling over the reader column: the web view is as tall as the
/// column's viewport and scrolls its own page, so vertical movement goes to
/// the column until the web view's top meets the viewport's, then to the
/// page to its end, then to the column down to the panels, and back the same
/// way. The axis is decided once per gesture; sideways gestures stay with
/// the page (wide tables and code). Watches in the capture phase of the
/// column and takes only the vertical events it moves. The focus coming to a
/// web view that shows does not move the column (a click into the text gives
/// it the focus, and the text would jump from under the pointer).
///
/// Main thread. The column, the view and its scrolling must outlive it.
class WorkspaceReaderScrolling {
public:
    WorkspaceReaderScrolling(Gtk::ScrolledWindow& column, preview::MarkdownWebView& view,
                             preview::interaction::PreviewScrolling& scrolling);
    ~WorkspaceReaderScrolling();
    WorkspaceReaderScrolling(const WorkspaceReaderScrolling&) = delete;
    WorkspaceReaderScrolling& operator=(const WorkspaceReaderScrolling&) = delete;

    /// Called before each movement it routes.
    std::function<void()> onUserScroll;

    /// Where the column and the page stand now.
    ReaderScrollGeometry geometry() const;
    /// Routes one vertical movement of `dy` points; what it moved.
    ReaderScrollSplit scrollVertically(double dy);
    /// Moves the column so that the web view's top meets the viewport's.
    void showPageTop();
    /// Stops routing: scrolling reaches the column and the page unchanged.
    void stop();

private:
    bool handleScroll(double dx, double dy);
    void focusEntered();
    void focusLeft();

    Gtk::ScrolledWindow& column_;
    preview::MarkdownWebView& view_;
    preview::interaction::PreviewScrolling& scrolling_;
    GtkEventController* controller_ = nullptr;
    GtkEventController* focus_ = nullptr;
    ReaderScrollAxis axis_;
    // Page movement asked for but not yet reported back by the page.
    double pagePending_ = 0;
    double lastReportedOffset_ = 0;
};

}  // namespace sorvane::workspace::ui
