#include "app/launch/StandInModelRuntimeServices.h"
#include "app/ui/AppDelegate.h"
#include "document/DocumentWindowController.h"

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
                windowsBeforeClose = windows.size();
                if (auto* window = windows.empty() ? nullptr : dynamic_cast<sorvane::document::DocumentWindowController*>(windows.front().get())) {
                    window->window().close();
                }
            });
        });
    Glib::signal_timeout().connect_once(
        [&] {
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

}  // namespace
}  // namespace sorvane::app
