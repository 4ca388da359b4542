// Always on top from the settings, as the window manager (openbox in the
// test's X server) records it: `xprop` reads each window's _NET_WM_STATE.
#include "ApplicationCommandsScenario.h"

#include "app/ui/ApplicationSettingsHost.h"
#include "document/DocumentWindowToolbar.h"
#include "document/core/ToolbarItemIdentifiers.h"
#include "document/toolbar/ToolbarItemFace.h"

#include <gtest/gtest.h>
// After the test headers: X11 defines None.
#include <gdk/x11/gdkx.h>

#include <array>
#include <cstdio>

namespace sorvane::app::test {
namespace {

// The icon the Always on Top button shows.
std::string pinOf(Gtk::Button& button) {
    // A button without a face gives an empty name instead of a null dereference, so a comparison
    // with a pin icon fails as an ordinary check.
    auto* face = document::ToolbarItemFace::of(button);
    return face ? face->iconName() : std::string();
}

// Asks the X server through a separate xprop process, so the answer is what the window manager
// recorded, not what GTK believes it requested. The call blocks the main thread until xprop ends.
std::string netWmState(Gtk::Window& window) {
    // The id belongs to the window's X surface, so the window must be realized and the display
    // must be X11.
    const auto xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window.gobj())));
    std::string output;
    // A popen stream has to be closed with pclose, which also reaps the shell. The deleter does so
    // on each way out and is skipped for a null stream.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("xprop -id " + std::to_string(xid) + " _NET_WM_STATE").c_str(), "r"),
                                               pclose);
    if (!pipe) return output;
    // fgets stores at most 511 characters a turn here, so a longer line arrives in pieces that the
    // loop joins.
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe.get())) output += buffer.data();
    return output;
}

// Text without the atom's name counts as not above, and that includes the empty text of a failed
// popen.
bool isAbove(Gtk::Window& window) { return netWmState(window).find("_NET_WM_STATE_ABOVE") != std::string::npos; }

// Puts the middle one of three windows in full screen, then switches the setting on and off
// through the settings host. The outer two must follow both changes while the middle one keeps its
// normal stacking throughout.
TEST(AlwaysOnTopTest, everyDocumentWindowButAFullScreenOneIsKeptAbove) {
    sorvane::test::TempDir dir;
    const std::vector<std::filesystem::path> files{dir.write("one.md", "# One\n"), dir.write("two.md", "# Two\n"),
                                                   dir.write("three.md", "# Three\n")};
    const auto failures = runScenarioInChild([&](ScenarioChecks& checks) {
        ApplicationScenario app(dir, files);
        app.run([&] {
            // Leaving the body early still ends the scenario, because run() requests the quit
            // after the body returns.
            if (!checks.check(app.waitForWindows(3), "three document windows")) return;
            auto windows = app.windows();
            auto& fullScreen = windows[1]->window();
            // Going full screen is a request that the window manager answers later, so the state
            // is awaited before the setting changes.
            fullScreen.fullscreen();
            if (!checks.check(app.waitFor([&] { return fullScreen.is_fullscreen(); }), "the second window is full screen")) {
                return;
            }

            app.delegate().settingsHost().applyAlwaysOnTop(true);
            // Indices 0 and 2 pass over the full-screen window at 1.
            for (std::size_t i : {0u, 2u}) {
                checks.check(app.waitFor([&] { return isAbove(windows[i]->window()); }),
                             "window " + std::to_string(i) + " is kept above");
            }
            // A state that must not appear gives nothing to wait for, so it is read after the two
            // other windows have received theirs.
            checks.check(!isAbove(fullScreen), "the full-screen window stacks normally");

            app.delegate().settingsHost().applyAlwaysOnTop(false);
            for (std::size_t i : {0u, 2u}) {
                checks.check(app.waitFor([&] { return !isAbove(windows[i]->window()); }),
                             "window " + std::to_string(i) + " stacks normally again");
            }
            checks.check(!isAbove(fullScreen), "the full-screen window still stacks normally");
        });
    });
    // The scenario hands its findings back as text, and they become test failures here, in the
    // test's own process.
    for (const auto& failure : failures) ADD_FAILURE() << failure;
}

TEST(AlwaysOnTopTest, theToolbarToggleFollowsTheSettingInEveryWindowAndFullScreenStacksNormally) {
    sorvane::test::TempDir dir;
    const auto one = dir.write("one.md", "# One\n");
    const auto two = dir.write("two.md", "# Two\n");
    const auto failures = runScenarioInChild([&](ScenarioChecks& checks) {
        ApplicationScenario app(dir, {one});
        app.run([&] {
            if (!checks.check(app.waitForWindows(1), "one document window")) return;
            auto first = app.windows()[0];
            auto* toolbar = first->toolbar();
            if (!checks.check(toolbar != nullptr, "the window has its toolbar")) return;
            // The button exists once its item is in the bar's model, so the item is inserted
            // before the button is looked up. The toolbar holds the button weakly, and lock()
            // gives null if there is none.
            toolbar->model().insertItem(std::string(document::toolbar_item::alwaysOnTop), 0);
            auto button = toolbar->alwaysOnTopButton.lock();
            if (!checks.check(button != nullptr, "the bar holds the Always on Top button")) return;
            checks.check(!button->get_active() && !isAbove(first->window()), "off at first");
            checks.check(pinOf(*button) == document::DocumentWindowToolbar::alwaysOnTopIconName(false),
                         "the outlined pin while off");

            // Emitting the signal runs the button's own click handling, which set_active alone
            // would not do.
            g_signal_emit_by_name(button->gobj(), "clicked");
            checks.check(app.waitFor([&] { return isAbove(first->window()); }), "the toggle keeps the window above");
            checks.check(button->get_active(), "the button shows the setting on");
            checks.check(pinOf(*button) == document::DocumentWindowToolbar::alwaysOnTopIconName(true),
                         "the filled pin while on");
            // Reads the stored value instead of the button. A missing key counts as off and fails
            // the check.
            checks.check(platform::openDefaultsDomain(platform::kApplicationDefaultsDomain)
                             ->boolValue("Sorvane.alwaysOnTop")
                             .value_or(false),
                         "the setting is stored");
            ApplicationScenario::screenshot(first->window(), "main-toolbar-always-on-top.png");

            first->window().fullscreen();
            // Both conditions share one wait, since GTK can report full screen before the window
            // manager has dropped the above state.
            checks.check(app.waitFor([&] { return first->window().is_fullscreen() && !isAbove(first->window()); }),
                         "a full-screen window stacks normally");
            first->window().unfullscreen();
            checks.check(app.waitFor([&] { return !first->window().is_fullscreen() && isAbove(first->window()); }),
                         "leaving full screen keeps it above again");

            bool opened = false;
            app.delegate().documentController().openDocumentWithContentsOfURL(
                two, true, [&](std::shared_ptr<MarkdownDocument>, bool, std::optional<MarkdownDocumentError>) {
                    opened = true;
                });
            if (!checks.check(app.waitForWindows(2), "a second window opened later")) return;
            std::shared_ptr<document::DocumentWindowController> second;
            // Finds the newcomer by comparing pointers, so the check does not depend on the order
            // of windows().
            for (const auto& window : app.windows()) {
                if (window != first) second = window;
            }
            checks.check(app.waitFor([&] { return isAbove(second->window()); }), "the later window is kept above");
            // The item was inserted in the first window's bar alone, so finding it here shows that
            // the later bar picked up the stored layout.
            auto secondButton = second->toolbar() ? second->toolbar()->alwaysOnTopButton.lock() : nullptr;
            checks.check(secondButton && secondButton->get_active(), "its bar starts with the stored item, on");

            // The click lands in the second window, yet the first must follow, since the setting
            // belongs to the application and not to one window.
            g_signal_emit_by_name(secondButton->gobj(), "clicked");
            checks.check(app.waitFor([&] { return !isAbove(first->window()) && !isAbove(second->window()); }),
                         "switching off lets both windows stack normally");
            checks.check(!button->get_active() && !secondButton->get_active(), "both buttons show it off");
            (void)opened;
        });
    });
    for (const auto& failure : failures) ADD_FAILURE() << failure;
}

}  // namespace
}  // namespace sorvane::app::test
