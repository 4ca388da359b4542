// Always on top from the settings, as the window manager (openbox in the
// test's X server) records it: `xprop` reads each window's _NET_WM_STATE.
#include "ApplicationCommandsScenario.h"

#include "app/ui/ApplicationSettingsHost.h"

#include <gtest/gtest.h>
// After the test headers: X11 defines None.
#include <gdk/x11/gdkx.h>

#include <array>
#include <cstdio>

namespace sorvane::app::test {
namespace {

std::string netWmState(Gtk::Window& window) {
    const auto xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window.gobj())));
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("xprop -id " + std::to_string(xid) + " _NET_WM_STATE").c_str(), "r"),
                                               pclose);
    if (!pipe) return output;
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe.get())) output += buffer.data();
    return output;
}

bool isAbove(Gtk::Window& window) { return netWmState(window).find("_NET_WM_STATE_ABOVE") != std::string::npos; }

TEST(AlwaysOnTopTest, everyDocumentWindowButAFullScreenOneIsKeptAbove) {
    sorvane::test::TempDir dir;
    const std::vector<std::filesystem::path> files{dir.write("one.md", "# One\n"), dir.write("two.md", "# Two\n"),
                                                   dir.write("three.md", "# Three\n")};
    const auto failures = runScenarioInChild([&](ScenarioChecks& checks) {
        ApplicationScenario app(dir, files);
        app.run([&] {
            if (!checks.check(app.waitForWindows(3), "three document windows")) return;
            auto windows = app.windows();
            auto& fullScreen = windows[1]->window();
            fullScreen.fullscreen();
            if (!checks.check(app.waitFor([&] { return fullScreen.is_fullscreen(); }), "the second window is full screen")) {
                return;
            }

            app.delegate().settingsHost().applyAlwaysOnTop(true);
            for (std::size_t i : {0u, 2u}) {
                checks.check(app.waitFor([&] { return isAbove(windows[i]->window()); }),
                             "window " + std::to_string(i) + " is kept above");
            }
            checks.check(!isAbove(fullScreen), "the full-screen window stacks normally");

            app.delegate().settingsHost().applyAlwaysOnTop(false);
            for (std::size_t i : {0u, 2u}) {
                checks.check(app.waitFor([&] { return !isAbove(windows[i]->window()); }),
                             "window " + std::to_string(i) + " stacks normally again");
            }
            checks.check(!isAbove(fullScreen), "the full-screen window still stacks normally");
        });
    });
    for (const auto& failure : failures) ADD_FAILURE() << failure;
}

}  // namespace
}  // namespace sorvane::app::test
