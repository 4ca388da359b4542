// Keyboard focus across the document window under real key presses.
#include "DocumentWindowFixture.h"
#include "RealKeyboard.h"

#include "document/DocumentWindowEditing.h"
#include "editor/EditorViewController.h"
#include "preview/webview/MarkdownWebView.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

namespace sorvane::document::test {
namespace {

class DocumentWindowKeyboardFocusTest : public DocumentWindowFixture {
protected:
    // Focus rings appear at once, so that pictures show them whole.
    DocumentWindowKeyboardFocusTest() { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr); }

    static GtkWidget* previewWidget(DocumentWindowController& window) {
        return GTK_WIDGET(window.previewViewController().webView().webView());
    }
    // The window's focus widget lies outside the preview's web view.
    static bool focusLeftThePreview(DocumentWindowController& window) {
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.window().gobj()));
        return focus && focus != previewWidget(window) && !gtk_widget_is_ancestor(focus, previewWidget(window));
    }
    static bool focusThePreview(DocumentWindowController& window) { return focus(window, previewWidget(window)); }
    // Gives the keyboard to `widget` of the active window.
    static bool focus(DocumentWindowController& window, GtkWidget* widget) {
        Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
        const Window xwindow = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window.window().gobj())));
        XRaiseWindow(display, xwindow);
        XSetInputFocus(display, xwindow, RevertToParent, CurrentTime);
        gtk_widget_grab_focus(widget);
        return waitUntil([&] {
            return gtk_window_is_active(GTK_WINDOW(window.window().gobj())) && gtk_widget_has_focus(widget);
        });
    }
};

// The page's own stops come first, in order; past the last of them Tab goes
// on to the window's other controls, and Shift+Tab past the first, as it
// does everywhere else in the window, and the control reached shows that it
// has the keyboard.
TEST_F(DocumentWindowKeyboardFocusTest, TabLeavesThePreviewAfterItsLastStopAndShiftTabBeforeItsFirst) {
    if (!haveRealKeyboard()) GTEST_SKIP() << "needs an X display with XTEST";
    auto window = openShown("Keys.md", "# Keys\n\nA [first](https://example.com) and [second](#keys).\n");
    ASSERT_TRUE(window);
    const auto focusedLink = [&] {
        return evaluate(*window, "return document.activeElement && document.activeElement.tagName === 'A' ? "
                                 "document.activeElement.textContent : null;");
    };
    for (const bool backward : {false, true}) {
        SCOPED_TRACE(backward ? "Shift+Tab" : "Tab");
        ASSERT_TRUE(focusThePreview(*window));
        // As after a click into the page: nothing shows focus until the keyboard moves it.
        gtk_window_set_focus_visible(GTK_WINDOW(window->window().gobj()), FALSE);
        const auto press = [&] { backward ? pressKey(XK_Tab, {XK_Shift_L}) : pressKey(XK_Tab); };
        for (const std::string link : backward ? std::vector<std::string>{"second", "first"}
                                               : std::vector<std::string>{"first", "second"}) {
            press();
            EXPECT_TRUE(waitUntil([&] { return focusedLink() == "\"" + link + "\""; }, 5000)) << link;
            EXPECT_FALSE(focusLeftThePreview(*window)) << link;
        }
        press();
        EXPECT_TRUE(waitUntil([&] { return focusLeftThePreview(*window); }, 5000));
        // The control the keyboard came to shows its focus ring.
        GtkWidget* focused = gtk_root_get_focus(GTK_ROOT(window->window().gobj()));
        ASSERT_TRUE(focused);
        EXPECT_TRUE(gtk_widget_get_state_flags(focused) & GTK_STATE_FLAG_FOCUS_VISIBLE) << G_OBJECT_TYPE_NAME(focused);
        if (!backward) EXPECT_TRUE(settledScreenshot(window->window(), "document-window-tab-past-preview.png"));
    }
}

// The code editor keeps Tab for indenting until Escape, after which Tab goes
// on to the window's other controls, not into the editor view's own unseen
// helper.
TEST_F(DocumentWindowKeyboardFocusTest, TabAfterEscapeLeavesTheEditor) {
    if (!haveRealKeyboard()) GTEST_SKIP() << "needs an X display with XTEST";
    auto window = openShown("Edit.md", "# Edit\n\nSome text.\n");
    ASSERT_TRUE(window);
    gtk_widget_activate(GTK_WIDGET(window->editing().editButton().gobj()));
    ASSERT_TRUE(waitUntil([&] { return window->splitViewController().isEditorVisible(); }));
    auto* editor = window->splitViewController().cachedEditorViewController();
    ASSERT_TRUE(editor);
    GtkWidget* editorWidget = GTK_WIDGET(editor->webView());
    ASSERT_TRUE(focus(*window, editorWidget));
    ASSERT_TRUE(waitUntil([&] {
        return evaluateInEditor(*window, "(document.querySelector('.cm-content')?.focus(), "
                                         "!!document.activeElement?.classList.contains('cm-content'))") == "true";
    }));
    const auto leftTheEditor = [&] {
        GtkWidget* focused = gtk_root_get_focus(GTK_ROOT(window->window().gobj()));
        return focused && focused != editorWidget && !gtk_widget_is_ancestor(focused, editorWidget);
    };
    pressKey(XK_Escape);
    pressKey(XK_Tab);
    GtkWidget* focused = nullptr;
    EXPECT_TRUE(waitUntil(leftTheEditor, 5000))
        << "focus on " << ((focused = gtk_root_get_focus(GTK_ROOT(window->window().gobj())))
                               ? G_OBJECT_TYPE_NAME(focused) : "nothing");
    // The control reached may be the preview's web view, which draws the
    // focus inside its page; the ring after Tab is checked in the preview's
    // case above.
    EXPECT_TRUE(settledScreenshot(window->window(), "document-window-tab-past-editor.png"));
}

// The view reads the platform's key bindings through the helper it keeps out
// of the focus chain: the Down arrow still scrolls the page by a line.
TEST_F(DocumentWindowKeyboardFocusTest, ArrowKeysStillScrollThePreview) {
    if (!haveRealKeyboard()) GTEST_SKIP() << "needs an X display with XTEST";
    std::string text = "# Long\n\n";
    for (int i = 0; i < 200; ++i) text += "Line " + std::to_string(i) + "\n\n";
    auto window = openShown("Long.md", text);
    ASSERT_TRUE(window);
    ASSERT_TRUE(focusThePreview(*window));
    pressKey(XK_Down);
    EXPECT_TRUE(waitUntil([&] { return evaluate(*window, "return window.scrollY > 0;") == "true"; }, 5000));
}

}  // namespace
}  // namespace sorvane::document::test
