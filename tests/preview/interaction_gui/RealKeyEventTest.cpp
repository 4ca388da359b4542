// A key press through the X server, so that it travels GTK's whole route and
// must beat the web view's own key handling.
#include "InteractionFixture.h"

#include "preview/interaction/PreviewKeyHandling.h"
#include "preview/interaction/PreviewScrolling.h"
#include "support/XTestKeys.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

namespace sorvane::preview::interaction {
namespace {

using test::pump;
using test::waitUntil;

class RealKeyEventTest : public test::InteractionFixture {};

TEST_F(RealKeyEventTest, PageDownFromTheKeyboardScrollsByNineTenthsOfTheView) {
    GdkDisplay* display = gdk_display_get_default();
    if (!sorvane::test::haveRealKeyboard()) GTEST_SKIP() << "needs X11 with the XTEST extension";
    PreviewScrolling scrolling(*view);
    PreviewKeyHandling keys(*view, scrolling);
    show(test::tallArticle(8, 10));
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    Window xwindow = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window)));
    XRaiseWindow(xdisplay, xwindow);
    // The X focus decides which window a key sent through the server reaches; the GTK focus set
    // next decides which widget inside that window gets it. The test needs both.
    XSetInputFocus(xdisplay, xwindow, RevertToParent, CurrentTime);
    gtk_widget_grab_focus(view->widget());
    // Focus changes arrive as events, so the key must wait for them; pressed too early, it could
    // go to another window or widget.
    ASSERT_TRUE(waitUntil([&] {
        return gtk_window_is_active(GTK_WINDOW(window)) && gtk_widget_has_focus(GTK_WIDGET(view->webView()));
    }));

    sorvane::test::pressKey(XK_Page_Down);
    // The page starts at 0, so the target is a single step: a view 600 pixels high gives 540.
    const double step = 0.9 * gtk_widget_get_height(view->widget());
    // A reported position above 0 shows that the key did start a scroll.
    ASSERT_TRUE(waitUntil([&] { return view->lastReportedScrollY() > 0; }, 5000));
    EXPECT_NEAR(settledScrollY(step, 1.0), step, 1.0);
}

}  // namespace
}  // namespace sorvane::preview::interaction
