// Windows kept above others, as the window manager (openbox in the test's X
// server) records them: `xprop` reads the window's _NET_WM_STATE.
#include "platform/windowlevel/WindowLevel.h"

#include "support/MainContextPump.h"

#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

// After GoogleTest: Xlib defines macros (None, Bool) that its headers use.
#include <gdk/x11/gdkx.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace sorvane::platform {
namespace {

// The surface exists only once the window is realized, so call this after the window has been
// presented and mapped.
Window xidOf(Gtk::Window& window)
{
    return gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window.gobj())));
}

std::string run(const std::string& command)
{
    std::string output;
    // pclose is the deleter, so the child is waited for on every return. A null pipe skips the
    // deleter and gives empty output.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return output;
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe.get())) output += buffer.data();
    return output;
}

std::string netWmState(Gtk::Window& window)
{
    return run("xprop -id " + std::to_string(xidOf(window)) + " _NET_WM_STATE");
}

// Pumps the main loop until the window manager's record of the window says
// `above` (the state changes once openbox has handled the request).
bool waitForAbove(Gtk::Window& window, bool above)
{
    return test::pumpUntil(
        nullptr,
        [&] {
            // The reply repeats the property's name, which is itself the start of the state's
            // name, so the search needs the full "_NET_WM_STATE_ABOVE".
            bool has = netWmState(window).find("_NET_WM_STATE_ABOVE") != std::string::npos;
            return has == above;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(20));
}

bool waitForMapped(Gtk::Window& window)
{
    return test::pumpUntil(nullptr, [&] {
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
        // Before the window is realized there is no surface, which counts as not mapped yet.
        return surface && gdk_surface_get_mapped(surface);
    });
}

class WindowLevelTest : public ::testing::Test {
protected:
    // The tests create windows without a Gtk::Application, so gtkmm and GTK have to be initialised
    // here, once, before the first window.
    static void SetUpTestSuite() { Gtk::init_gtkmm_internals(); gtk_init(); }
};

TEST_F(WindowLevelTest, LevelSetBeforeShowingHoldsOnceMapped)
{
    Gtk::Window window;
    // No surface exists yet, so the level has to be remembered and applied when the window is
    // shown.
    setWindowLevel(window, WindowLevel::floating);
    EXPECT_EQ(windowLevel(window), WindowLevel::floating);
    window.present();
    ASSERT_TRUE(waitForMapped(window));
    EXPECT_TRUE(waitForAbove(window, true)) << netWmState(window);
}

TEST_F(WindowLevelTest, ChangesOnAShownWindowReachTheWindowManager)
{
    Gtk::Window window;
    EXPECT_EQ(windowLevel(window), WindowLevel::normal);
    window.present();
    ASSERT_TRUE(waitForMapped(window));
    // Establishes that the window starts out not above, so the state seen after the next call
    // comes from that call.
    ASSERT_TRUE(waitForAbove(window, false));

    // The window manager's record is checked only for "above", so this level passes on the same
    // state as plain floating.
    setWindowLevel(window, WindowLevel::floatingPlusOne);
    EXPECT_TRUE(waitForAbove(window, true)) << netWmState(window);
    setWindowLevel(window, WindowLevel::normal);
    EXPECT_TRUE(waitForAbove(window, false)) << netWmState(window);
    EXPECT_EQ(windowLevel(window), WindowLevel::normal);
}

TEST_F(WindowLevelTest, LevelSurvivesHidingAndShowingAgain)
{
    Gtk::Window window;
    window.present();
    ASSERT_TRUE(waitForMapped(window));
    setWindowLevel(window, WindowLevel::floating);
    ASSERT_TRUE(waitForAbove(window, true));

    window.set_visible(false);
    // Presenting again before the unmapping is through could let waitForMapped succeed on the old
    // mapping. A surface that is gone counts as hidden too.
    ASSERT_TRUE(test::pumpUntil(nullptr, [&] {
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
        return !surface || !gdk_surface_get_mapped(surface);
    }));
    window.present();
    ASSERT_TRUE(waitForMapped(window));
    EXPECT_TRUE(waitForAbove(window, true)) << netWmState(window);
}

}  // namespace
}  // namespace sorvane::platform
