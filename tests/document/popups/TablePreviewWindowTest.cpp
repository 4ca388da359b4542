// The expanded table window with the real preview page.
#include "PopupTestSupport.h"
#include "PreviewTestSupport.h"

#include "document/core/WindowSize.h"
#include "document/popups/TablePreviewWindow.h"
#include "document/popups/core/TableWindowLayout.h"
#include "support/XTestKeys.h"
#include "support/WindowPicture.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <webkit/webkit.h>

#include <dlfcn.h>

namespace sorvane::document::popups {
namespace {

using preview::test::callAsync;
using preview::test::waitUntil;

// Makes a table of fourteen columns with two identical body rows. The label goes into each header
// cell, which is how waitForTable tells one table from the next. Cell i holds i * 37, so the last
// column reads "value 481".
std::string wideTable(const std::string& label) {
    std::string header = "|", rule = "|", row = "|";
    for (int i = 0; i < 14; ++i) {
        header += " " + label + " column " + std::to_string(i) + " |";
        rule += "---|";
        row += " value " + std::to_string(i * 37) + " |";
    }
    return header + "\n" + rule + "\n" + row + "\n" + row + "\n";
}

class TablePreviewWindowTest : public testing::Test {
protected:
    // The defaults are kept in the fixture as well as handed over, so a test can read what the
    // window stored after it has closed. The didEmptyPage hook is set before any table is shown,
    // so the count covers the first close too.
    void SetUp() override {
        preview::test::initialiseGtk();
        Gtk::init_gtkmm_internals();
        defaults = platform::makeInMemoryDefaults();
        TablePreviewWindow::Dependencies dependencies;
        dependencies.mainLoop = &preview::test::sharedMainLoop();
        dependencies.defaults = defaults;
        tables = std::make_unique<TablePreviewWindow>(std::move(dependencies));
        tables->didEmptyPage = [this] { ++emptied; };
    }
    // The tables go first and the loop is pumped afterwards, so work still queued by the close
    // runs while the fixture, which the hook reaches through this, is alive.
    void TearDown() override {
        tables.reset();
        preview::test::pump(50);
    }

    // The text is placed after "return", so it must be one expression and not a list of
    // statements. A preview must exist, since its web view is used without a check.
    nlohmann::json page(const std::string& expression) {
        return callAsync(tables->preview()->webView(), "return " + expression + ";");
    }
    bool waitForTable(const std::string& label) {
        return waitUntil([&] {
            return tables->preview() && tables->preview()->isPageReady() &&
                   page("document.querySelector('article table')?.textContent.includes('" + label + "') ?? false") ==
                       true;
        });
    }
    // Emits the signal straight on the window's key controller, so neither keyboard focus nor an X
    // key event is needed. The emission is variadic, hence the explicit guint casts. The result
    // tells whether the handler took the key.
    bool pressEscape(GdkModifierType state) {
        auto* keys = test::findController(GTK_WIDGET(tables->window()->gobj()), GTK_TYPE_EVENT_CONTROLLER_KEY);
        EXPECT_NE(keys, nullptr);
        gboolean handled = FALSE;
        g_signal_emit_by_name(keys, "key-pressed", guint(GDK_KEY_Escape), guint(9), state, &handled);
        return handled;
    }

    std::shared_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<TablePreviewWindow> tables;
    // Calls of didEmptyPage: one after a loaded page is closed, none when the window closes before
    // loading.
    int emptied = 0;
};

TEST_F(TablePreviewWindowTest, AWideTableFillsTheWindowWithoutItsButtons) {
    tables->show(wideTable("Alpha"), "Quarterly figures", std::nullopt, nullptr);
    ASSERT_TRUE(waitForTable("Alpha"));
    EXPECT_EQ(tables->window()->get_title(), "Quarterly figures");
    // Reads the computed style rather than the markup: the buttons may be in the document as long
    // as a stylesheet hides them.
    EXPECT_EQ(page("document.querySelectorAll('style').length > 0 && "
                   "[...document.querySelectorAll('.md-table-actions')].every(e => getComputedStyle(e).display === 'none')"),
              true);
    const auto widths = page("({article: document.querySelector('article').getBoundingClientRect().width,"
                             " body: document.body.clientWidth})");
    // The article spans the body less 48 pixels, so a body of 1000 gives 952. The tolerance is
    // there because clientWidth is a whole number while the rectangle can be fractional.
    EXPECT_NEAR(widths["article"].get<double>(), widths["body"].get<double>() - 48, 1.0);
    preview::test::pump(200);
    EXPECT_TRUE(sorvane::test::saveWindowPicture(GTK_WIDGET(tables->window()->gobj()), "table-preview-window.png"));

    // An empty table changes nothing.
    tables->show("", "Other", std::nullopt, nullptr);
    EXPECT_EQ(tables->window()->get_title(), "Quarterly figures");
}

TEST_F(TablePreviewWindowTest, OneEscapeClosesAfterASecondRequest) {
    tables->show(wideTable("Alpha"), std::nullopt, std::nullopt, nullptr);
    auto* first = tables->window();
    ASSERT_TRUE(waitForTable("Alpha"));
    tables->show(wideTable("Beta"), std::nullopt, std::nullopt, nullptr);
    // The second table replaces the first in the same window, so one Escape has to close
    // everything and not step back to Alpha.
    EXPECT_EQ(tables->window(), first);
    EXPECT_EQ(tables->window()->get_title(), "Table");
    ASSERT_TRUE(waitForTable("Beta"));

    // Shift makes it a different key combination, which is left unhandled. Caps Lock is only a
    // lock state and must not stop Escape from closing.
    EXPECT_FALSE(pressEscape(GDK_SHIFT_MASK));
    ASSERT_NE(tables->window(), nullptr);
    EXPECT_TRUE(pressEscape(GDK_LOCK_MASK));
    // Nothing is pumped after the key, so the window must be gone and the page emptied by the time
    // the handler returns.
    EXPECT_EQ(tables->window(), nullptr);
    EXPECT_EQ(emptied, 1);
    // Its size is kept for the next window.
    EXPECT_TRUE(defaults->object(windowFrameKey(kTableWindowAutosaveName)).has_value());

    // The next request builds a new window.
    tables->show(wideTable("Gamma"), std::nullopt, std::nullopt, nullptr);
    ASSERT_NE(tables->window(), nullptr);
    ASSERT_TRUE(waitForTable("Gamma"));
}

TEST_F(TablePreviewWindowTest, ClosingBeforeThePageIsReadySkipsEmptyingIt) {
    tables->show(wideTable("Alpha"), std::nullopt, std::nullopt, nullptr);
    // Guards the premise of the test, which runs no main loop between the request and the close.
    // With a loaded page the zero below would be the wrong expectation.
    ASSERT_FALSE(tables->preview()->isPageReady());
    tables->window()->close();
    EXPECT_EQ(tables->window(), nullptr);
    // Gives a late callback the chance to arrive before the count is read.
    preview::test::pump(200);
    EXPECT_EQ(emptied, 0);
}

// Tab goes round the table's links: past the last one the keyboard comes
// back to the page, not to an unseen helper inside the view.
TEST_F(TablePreviewWindowTest, TabGoesRoundTheTablesLinks) {
    if (!sorvane::test::haveRealKeyboard()) GTEST_SKIP() << "no X server with XTEST";
    const auto pressTab = [] { sorvane::test::pressKey(XK_Tab); };
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());

    tables->show("| Name |\n|---|\n| [Linked](#linked) |\n", "Links", std::nullopt, nullptr);
    ASSERT_TRUE(waitForTable("Linked"));
    auto* window = GTK_WINDOW(tables->window()->gobj());
    GtkWidget* view = GTK_WIDGET(tables->preview()->webView());
    const Window xwindow = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window)));
    // Focus is set directly on the X window instead of asking a window manager for it, as the key
    // presses go to whatever window the server has focused.
    XRaiseWindow(display, xwindow);
    XSetInputFocus(display, xwindow, RevertToParent, CurrentTime);
    gtk_widget_grab_focus(view);
    // Both conditions are needed before the first Tab: an active window with focus on another
    // widget would send the key past the page.
    ASSERT_TRUE(waitUntil([&] { return gtk_window_is_active(window) && gtk_widget_has_focus(view); }));
    const auto onTheLink = [&] { return page("document.activeElement?.textContent === 'Linked'") == true; };
    // The table has a single link, so the first Tab reaches it, the second leaves it and the third
    // must find it again.
    pressTab();
    ASSERT_TRUE(waitUntil(onTheLink));
    pressTab();
    ASSERT_TRUE(waitUntil([&] { return !onTheLink(); }));
    pressTab();
    GtkWidget* focused = nullptr;
    // The streamed text is evaluated only on failure, so the focus lookup describes the moment the
    // wait ran out.
    EXPECT_TRUE(waitUntil(onTheLink))
        << "focus on " << ((focused = gtk_root_get_focus(GTK_ROOT(window))) ? G_OBJECT_TYPE_NAME(focused) : "nothing");
}

}  // namespace
}  // namespace sorvane::document::popups
