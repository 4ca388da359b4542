#include "workspace/ui/reader/WorkspaceReaderScrolling.h"

#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>

#include <algorithm>
#include <cmath>

namespace sorvane::workspace::ui {

WorkspaceReaderScrolling::WorkspaceReaderScrolling(Gtk::ScrolledWindow& column, preview::MarkdownWebView& view,
                                                   preview::interaction::PreviewScrolling& scrolling)
    : column_(column), view_(view), scrolling_(scrolling)
{
    controller_ = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
    g_object_ref(controller_);
    gtk_event_controller_set_propagation_phase(controller_, GTK_PHASE_CAPTURE);
    g_signal_connect(controller_, "scroll-begin", G_CALLBACK(+[](GtkEventControllerScroll*, gpointer data) {
                         static_cast<WorkspaceReaderScrolling*>(data)->axis_.gestureBegan();
                     }),
                     this);
    g_signal_connect(controller_, "scroll", G_CALLBACK(+[](GtkEventControllerScroll*, double dx, double dy,
                                                           gpointer data) -> gboolean {
                         return static_cast<WorkspaceReaderScrolling*>(data)->handleScroll(dx, dy);
                     }),
                     this);
    gtk_widget_add_controller(GTK_WIDGET(column_.gobj()), controller_);

    // The focus moves in before the window tells the column's viewport,
    // which would then scroll the whole web view into sight.
    focus_ = gtk_event_controller_focus_new();
    g_object_ref(focus_);
    g_signal_connect(focus_, "enter", G_CALLBACK(+[](GtkEventControllerFocus*, gpointer data) {
                         static_cast<WorkspaceReaderScrolling*>(data)->focusEntered();
                     }),
                     this);
    g_signal_connect(focus_, "leave", G_CALLBACK(+[](GtkEventControllerFocus*, gpointer data) {
                         static_cast<WorkspaceReaderScrolling*>(data)->focusLeft();
                     }),
                     this);
    gtk_widget_add_controller(view_.widget(), focus_);
}

WorkspaceReaderScrolling::~WorkspaceReaderScrolling()
{
    stop();
    g_object_unref(controller_);
    g_object_unref(focus_);
}

void WorkspaceReaderScrolling::stop()
{
    if (GtkWidget* widget = gtk_event_controller_get_widget(controller_)) gtk_widget_remove_controller(widget, controller_);
    if (GtkWidget* widget = gtk_event_controller_get_widget(focus_)) {
        gtk_widget_remove_controller(widget, focus_);
        focusLeft();
    }
}

namespace {

GtkViewport* columnViewport(Gtk::ScrolledWindow& column)
{
    GtkWidget* child = gtk_scrolled_window_get_child(column.gobj());
    return child && GTK_IS_VIEWPORT(child) ? GTK_VIEWPORT(child) : nullptr;
}

}  // namespace

void WorkspaceReaderScrolling::focusEntered()
{
    GtkViewport* viewport = columnViewport(column_);
    if (!viewport) return;
    // A web view scrolled out of sight is brought back, as any widget.
    const auto adjustment = column_.get_vadjustment();
    const double top = geometry().webViewTop - adjustment->get_value();
    const bool shows = top < adjustment->get_page_size() && top + gtk_widget_get_height(view_.widget()) > 0;
    gtk_viewport_set_scroll_to_focus(viewport, !shows);
}

void WorkspaceReaderScrolling::focusLeft()
{
    if (GtkViewport* viewport = columnViewport(column_)) gtk_viewport_set_scroll_to_focus(viewport, TRUE);
}

ReaderScrollGeometry WorkspaceReaderScrolling::geometry() const
{
    ReaderScrollGeometry geometry;
    const auto adjustment = column_.get_vadjustment();
    geometry.columnOffset = adjustment->get_value();
    geometry.columnMaximum = std::max(0.0, adjustment->get_upper() - adjustment->get_page_size());
    // The web view's top in the column's content, which does not move with
    // the scroll (the viewport's allocation follows a value change only at
    // the next frame).
    GtkWidget* content = gtk_scrolled_window_get_child(column_.gobj());
    if (content && GTK_IS_VIEWPORT(content)) content = gtk_viewport_get_child(GTK_VIEWPORT(content));
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
    graphene_point_t inContent;
    if (content && gtk_widget_compute_point(view_.widget(), content, &origin, &inContent))
        geometry.webViewTop = inContent.y;
    const auto metrics = scrolling_.currentScrollMetrics();
    geometry.pageMaximum = std::max(0.0, metrics.documentHeight - metrics.visibleHeight);
    geometry.pageOffset = std::clamp(metrics.offset + pagePending_, 0.0, geometry.pageMaximum);
    return geometry;
}

ReaderScrollSplit WorkspaceReaderScrolling::scrollVertically(double dy)
{
    // The page reports its scrolling late: count what was asked of it since
    // its last report, so quick events do not ask the same distance twice.
    const double reported = scrolling_.currentScrollMetrics().offset;
    if (reported != lastReportedOffset_) {
        lastReportedOffset_ = reported;
        pagePending_ = 0;
    }
    const auto split = splitReaderScroll(geometry(), dy);
    if (split.column != 0) {
        const auto adjustment = column_.get_vadjustment();
        adjustment->set_value(adjustment->get_value() + split.column);
    }
    if (split.page != 0) {
        pagePending_ += split.page;
        scrolling_.scrollBy(0, split.page);
    }
    return split;
}

void WorkspaceReaderScrolling::showPageTop()
{
    const auto place = geometry();
    column_.get_vadjustment()->set_value(std::clamp(place.webViewTop, 0.0, place.columnMaximum));
}

bool WorkspaceReaderScrolling::handleScroll(double dx, double dy)
{
    // The column may hold another reader by now; a reader off screen leaves
    // the wheel to the one shown.
    if (!gtk_widget_get_mapped(view_.widget())) return false;
    GdkEvent* event = gtk_event_controller_get_current_event(controller_);
    const bool shift = event && (gdk_event_get_modifier_state(event) & GDK_SHIFT_MASK);
    const bool continuous = gtk_event_controller_scroll_get_unit(GTK_EVENT_CONTROLLER_SCROLL(controller_)) ==
                            GDK_SCROLL_UNIT_SURFACE;
    if (!axis_.isVertical(dx, dy, shift, continuous)) return false;
    if (onUserScroll) onUserScroll();
    // A wheel step moves as far as the column's own wheel would.
    const double step = continuous ? 1.0 : std::pow(std::max(1.0, column_.get_vadjustment()->get_page_size()), 2.0 / 3.0);
    scrollVertically(dy * step);
    return true;
}

}  // namespace sorvane::workspace::ui
