/*
 * Runs the application inside the test process and closes its last document window, checking once
 * that the main loop then ends by itself and once that the window and its page are freed. Both
 * tests queue their steps as callbacks before delegate.run(): the workspace window shows and is
 * closed, a note is opened, and its window is closed in turn. The callbacks capture locals by
 * reference, so those must outlive the run. A 60-second timer requests termination so that a stuck
 * run still returns.
 */
#include "app/launch/StandInModelRuntimeServices.h"
#include "app/ui/AppDelegate.h"
#include "document/DocumentWindowController.h"
#include "document/ContentViewController.h"

#include "WorkspaceWindowAtLaunch.h"
#include "support/TempDir.h"

#include <glibmm/main.h>
#include <gtkmm/application.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

// GTK, fontconfig and the accessibility bus keep allocations until the
// process ends; LeakSanitizer would report them, and they are not ours.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace sorvane::app {
namespace {

using test::closeWorkspaceWindow;
using test::onceTheWorkspaceWindowShows;

// Closing the last window quits, through the same sequence as Quit.
TEST(LastWindowTest, ClosingTheLastDocumentWindowEndsTheApplication) {
    // The environment is set before the delegate is constructed. XDG_CONFIG_HOME would take
    // precedence over the .config folder below HOME, so it has to go.
    test::TempDir dir;
    ::setenv("HOME", dir.path().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    const auto file = dir.write("notes.md", "# Notes\n");

    StandInModelRuntimeServices models;
    AppDelegate delegate(models);
    bool gaveUp = false;
    std::size_t windowsBeforeClose = 0;
    onceTheWorkspaceWindowShows(
        [&] {
            closeWorkspaceWindow();
            delegate.documentController().openDocumentWithContentsOfURL(file, true, [&](auto, bool, auto) {
                auto windows = delegate.allDocumentWindowControllers();
                // Recorded before close(): a 1 after the run shows that a document window did
                // exist, so the application did not end merely because nothing opened.
                windowsBeforeClose = windows.size();
                if (auto* window = windows.empty() ? nullptr : dynamic_cast<sorvane::document::DocumentWindowController*>(windows.front().get())) {
                    window->window().close();
                }
            });
        });
    Glib::signal_timeout().connect_once(
        [&] {
            // A requested termination also ends the run, so this flag tells that exit from the one
            // the closed window caused.
            gaveUp = true;
            delegate.requestTermination();
        },
        60000);

    char name[] = "sorvane";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(delegate.run(1, argv), 0);
    EXPECT_EQ(windowsBeforeClose, 1u);
    EXPECT_FALSE(gaveUp) << "the application outlived its last window";
    EXPECT_TRUE(delegate.allDocumentWindowControllers().empty());
}

// A document window the user has been working in (the application's active
// window) leaves memory with its page once closed.
TEST(LastWindowTest, AClosedActiveDocumentWindowLeavesMemory) {
    test::TempDir dir;
    ::setenv("HOME", dir.path().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    const auto file = dir.write("notes.md", "# Notes\n");

    StandInModelRuntimeServices models;
    AppDelegate delegate(models);
    // Weak references read as null once their object is disposed, so they observe the window and
    // its page without keeping them alive.
    GWeakRef window, page;
    g_weak_ref_init(&window, nullptr);
    g_weak_ref_init(&page, nullptr);
    bool becameActive = false;
    sigc::connection closeOnceActive;
    onceTheWorkspaceWindowShows([&] {
        closeWorkspaceWindow();
        delegate.documentController().openDocumentWithContentsOfURL(file, true, [&](auto, bool, auto) {
            auto windows = delegate.allDocumentWindowControllers();
            auto* shown = windows.empty() ? nullptr
                                          : dynamic_cast<sorvane::document::DocumentWindowController*>(windows.front().get());
            if (!shown) return;
            g_weak_ref_set(&window, shown->window().gobj());
            g_weak_ref_set(&page, shown->previewViewController().webView().webView());
            // Activation arrives on a later main-loop turn, so this looks every 10 ms: true keeps
            // the timer, false removes it. The local pointer is captured by value because it goes
            // out of scope before the first tick.
            closeOnceActive = Glib::signal_timeout().connect(
                [&, shown] {
                    if (gtk_application_get_active_window(delegate.application().gobj()) != GTK_WINDOW(shown->window().gobj()))
                        return true;
                    becameActive = true;
                    shown->window().close();
                    return false;
                },
                10);
        });
    });
    Glib::signal_timeout().connect_once([&] { delegate.requestTermination(); }, 60000);

    char name[] = "sorvane";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(delegate.run(1, argv), 0);
    // If the window never became active, the timer is still installed and would use the window
    // again in the loop below.
    closeOnceActive.disconnect();
    EXPECT_TRUE(becameActive);
    // What the window held goes on later main-loop turns.
    bool waited = false;
    // The assignment yields true, so the callback returns false and fires once. It also wakes the
    // blocking iteration below, which might otherwise wait forever.
    auto giveUp = Glib::signal_timeout().connect([&] { return !(waited = true); }, 20000);
    // g_weak_ref_get returns a strong reference, which must be dropped or the check itself would
    // keep the object alive. A reference never set also counts as gone; becameActive rules that
    // case out.
    auto gone = [](GWeakRef* ref) {
        GObject* object = static_cast<GObject*>(g_weak_ref_get(ref));
        if (object) g_object_unref(object);
        return !object;
    };
    while (!waited && !(gone(&window) && gone(&page))) g_main_context_iteration(nullptr, TRUE);
    giveUp.disconnect();
    EXPECT_TRUE(gone(&window)) << "the window stays in memory";
    EXPECT_TRUE(gone(&page)) << "its page stays in memory";
    g_weak_ref_clear(&window);
    g_weak_ref_clear(&page);
}

}  // namespace
}  // namespace sorvane::app
