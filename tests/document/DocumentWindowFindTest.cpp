// Find in a document window under real keys from the X server: Ctrl+F,
// typing in the search field, Return and Shift+Return, the find bar and
// Done.
#include "DocumentWindowFixture.h"
#include "RealKeyboard.h"

#include "document/DocumentWindowFind.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

namespace sorvane::document::test {
namespace {

// Adds what the find tests share. The count and the bar are polled through these helpers inside
// waitUntil, because the page answers a search only while the main context runs.
class DocumentWindowFindTest : public DocumentWindowFixture {
protected:
    // The focus is set through Xlib on the window's own X window, so `window` must already have a
    // surface, which openShown sees to. XFlush is needed because Xlib buffers requests. GTK
    // reports the window active only after it has handled the focus event, hence the wait; keys
    // pressed before that could land in another window.
    static bool giveInputFocus(DocumentWindowController& window) {
        Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
        const Window xwindow = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window.window().gobj())));
        XRaiseWindow(display, xwindow);
        XSetInputFocus(display, xwindow, RevertToParent, CurrentTime);
        XFlush(display);
        return waitUntil([&] { return gtk_window_is_active(GTK_WINDOW(window.window().gobj())); });
    }

    // The bar may not exist until a search has shown it. The empty string stands for that case, so
    // waits can poll from the start without checking for null.
    static std::string countText(DocumentWindowController& window) {
        auto* bar = window.find().findBar();
        return bar ? bar->countLabel().get_text().raw() : std::string();
    }

    static bool barShown(DocumentWindowController& window) { return window.find().isFindBarShown(); }

};

TEST_F(DocumentWindowFindTest, TypingShowsTheCountReturnStepsAndDoneClears) {
    if (!haveRealKeyboard()) GTEST_SKIP() << "needs X11 with XTEST";
    auto window = openShown("fruit.md", "# Apples\n\nAn apple pie, an apple tart and apple juice.\n");
    ASSERT_TRUE(window);
    ASSERT_TRUE(giveInputFocus(*window));
    auto& field = window->find().searchField();

    pressKey(XK_f, {XK_Control_L});
    ASSERT_TRUE(waitUntil([&] { return field.hasKeyboardFocus(); }));
    // Four matches are expected: "Apples" in the heading, then "apple" before pie, tart and juice.
    // Typing alone selects the first, so the count starts at 1 and Return has not been pressed
    // yet.
    typeText("apple");
    // The preview matches without regard to case: the heading counts too.
    ASSERT_TRUE(waitUntil([&] { return barShown(*window) && countText(*window) == "1 of 4"; })) << countText(*window);
    EXPECT_EQ(field.get_text(), "apple");

    pressKey(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return countText(*window) == "2 of 4"; })) << countText(*window);
    pressKey(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return countText(*window) == "3 of 4"; })) << countText(*window);
    // Shift turns the step round: from 3 the count goes back to 2.
    pressKey(XK_Return, {XK_Shift_L});
    ASSERT_TRUE(waitUntil([&] { return countText(*window) == "2 of 4"; })) << countText(*window);
    // The Return went no further than the field: nothing else took it.
    EXPECT_EQ(field.get_text(), "apple");
    // The page starts below the bar, not under it.
    auto& preview = window->previewViewController().view();
    EXPECT_GE(preview.get_margin_top(), panels::FindBar::kHeight);
    EXPECT_TRUE(settledScreenshot(window->window(), "find-bar-in-window.png"));

    // The find commands step the same way.
    window->window().activate_action("win.find-action", Glib::Variant<gint32>::create(2));
    // The action's parameter is a kind of step and not a match number: with 2 the count goes from
    // "2 of 4" to "3 of 4".
    ASSERT_TRUE(waitUntil([&] { return countText(*window) == "3 of 4"; })) << countText(*window);

    g_signal_emit_by_name(window->find().findBar()->doneButton().gobj(), "clicked");
    ASSERT_TRUE(waitUntil([&] { return !barShown(*window); }));
    EXPECT_EQ(field.get_text(), "");
    EXPECT_FALSE(field.hasKeyboardFocus());
    EXPECT_EQ(preview.get_margin_top(), 0);
    // The highlights must leave the page along with the bar. The answer is JSON text, so the
    // number zero arrives as "0".
    EXPECT_EQ(evaluate(*window, "return document.querySelectorAll('mark.md-search-highlight').length;"), "0");
}

TEST_F(DocumentWindowFindTest, NoMatchShowsNotFoundAndClearingTheFieldHidesTheBar) {
    auto window = openShown("fruit.md", "# Apples\n\nPears.\n");
    ASSERT_TRUE(window);
    auto& field = window->find().searchField();
    // Setting the text directly is enough to start a search; this test needs neither the focus nor
    // real keys.
    field.set_text("plum");
    ASSERT_TRUE(waitUntil([&] { return barShown(*window) && countText(*window) == "Not found"; }));
    // With no match there is nothing to step to, so Next is greyed out while the bar stays up.
    EXPECT_FALSE(window->find().findBar()->nextButton().get_sensitive());
    field.set_text("");
    ASSERT_TRUE(waitUntil([&] { return !barShown(*window); }));
}

TEST_F(DocumentWindowFindTest, BeginsWithSearchesAgainAndFindNextOnAnEmptyFieldFocusesIt) {
    auto window = openShown("fruit.md", "# Apples\n\nAn apple pie and a pineapple.\n");
    ASSERT_TRUE(window);
    ASSERT_TRUE(giveInputFocus(*window));
    auto& field = window->find().searchField();
    // The same action and value step to the next match in the first test. With an empty field
    // there is nothing to search for, so it moves the focus to the field and does not even create
    // a bar.
    window->window().activate_action("win.find-action", Glib::Variant<gint32>::create(2));
    ASSERT_TRUE(waitUntil([&] { return field.hasKeyboardFocus(); }));
    EXPECT_FALSE(window->find().findBar());

    field.set_text("apple");
    // The three are "Apples", "apple" and the end of "pineapple". Each change of mode searches
    // again with the text still in the field and starts over at the first match.
    ASSERT_TRUE(waitUntil([&] { return countText(*window) == "1 of 3"; })) << countText(*window);
    g_signal_emit_by_name(window->find().findBar()->beginsWithButton().gobj(), "clicked");
    // "pineapple" has the text only inside a word.
    ASSERT_TRUE(waitUntil([&] { return countText(*window) == "1 of 2"; })) << countText(*window);
    g_signal_emit_by_name(window->find().findBar()->containsButton().gobj(), "clicked");
    ASSERT_TRUE(waitUntil([&] { return countText(*window) == "1 of 3"; })) << countText(*window);
}

}  // namespace
}  // namespace sorvane::document::test
