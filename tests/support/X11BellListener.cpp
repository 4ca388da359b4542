/*
 * Listens for XKB bell events on an X connection of its own, so that GDK's event loop neither
 * takes them nor sees them. The constructor selects the events, and take() drains what has queued
 * up since.
 */
#include "support/X11BellListener.h"

#include <X11/XKBlib.h>
#include <gdk/x11/gdkx.h>

namespace sorvane::test {

struct X11BellListener::Connection {
    Display* display = nullptr;
    int xkbEvent = 0;
};

X11BellListener::X11BellListener(GdkDisplay* display)
{
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    Display* own = XOpenDisplay(DisplayString(gdk_x11_display_get_xdisplay(display)));
    if (!own) return;
    int xkbEvent = 0, xkbError = 0, major = XkbMajorVersion, minor = XkbMinorVersion, opcode = 0;
    if (!XkbQueryExtension(own, &opcode, &xkbEvent, &xkbError, &major, &minor)) {
        XCloseDisplay(own);
        return;
    }
    XkbSelectEvents(own, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    // Waits until the server has handled the selection, so a bell rung right after construction is
    // heard.
    XSync(own, False);
    connection_ = std::make_unique<Connection>(Connection{own, xkbEvent});
}

X11BellListener::~X11BellListener()
{
    if (connection_) XCloseDisplay(connection_->display);
}

bool X11BellListener::listening() const { return connection_ != nullptr; }

std::vector<unsigned long> X11BellListener::take()
{
    std::vector<unsigned long> rungOn;
    if (!connection_) return rungOn;
    // The round trip brings in the events the server has already sent.
    XSync(connection_->display, False);
    while (XPending(connection_->display)) {
        XEvent event;
        XNextEvent(connection_->display, &event);
        auto* xkb = reinterpret_cast<XkbEvent*>(&event);
        // XKB events share one event type; xkb_type tells them apart.
        if (event.type == connection_->xkbEvent && xkb->any.xkb_type == XkbBellNotify) rungOn.push_back(xkb->bell.window);
    }
    return rungOn;
}

}  // namespace sorvane::test
