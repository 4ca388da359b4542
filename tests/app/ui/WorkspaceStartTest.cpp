// A launch that opens a document starts the workspace after that document's
// window: the workspace window still comes, and the document window was
// there first and stays, also when it shows a folder.
#include "app/core/RelaunchDocuments.h"
#include "app/launch/StandInModelRuntimeServices.h"
#include "app/ui/AppDelegate.h"
#include "document/DocumentWindowController.h"

#include "support/TempDir.h"

#include <glibmm/main.h>
#include <gtkmm/application.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// GTK, fontconfig and the accessibility bus keep allocations until the
// process ends; LeakSanitizer would report them, and they are not ours.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace sorvane::app {
namespace {

bool showsWorkspaceWindow() {
    auto* application = dynamic_cast<Gtk::Application*>(Gio::Application::get_default().get());
    if (!application) return false;
    for (Gtk::Window* window : application->get_windows()) {
        if (window->get_title() == "Quarlo" && window->get_visible()) return true;
    }
    return false;
}

// What the launch names: a file, a folder, or a folder as a relaunch names it.
struct LaunchCase {
    const char* name;
    std::string (*argument)(const std::filesystem::path& folder);
};

class WorkspaceStartTest : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(WorkspaceStartTest, TheWorkspaceWindowFollowsTheWindowOfALaunchedDocument) {
    test::TempDir dir;
    ::setenv("HOME", dir.path().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_CACHE_HOME");
    const auto folder = dir.path() / "project";
    std::filesystem::create_directories(folder);
    dir.write("project/notes.md", "# Notes\n\nA short note.\n");

    StandInModelRuntimeServices models;
    AppDelegate delegate(models);
    bool workspaceShown = false;
    std::size_t documentWindowsThen = 0;
    bool documentWindowVisibleThen = false;
    bool gaveUp = false;
    // Looks for the workspace window at every turn of the loop.
    Glib::signal_idle().connect([&] {
        if (!showsWorkspaceWindow()) return true;
        workspaceShown = true;
        const auto windows = delegate.allDocumentWindowControllers();
        documentWindowsThen = windows.size();
        if (auto* window = windows.empty() ? nullptr
                                           : dynamic_cast<document::DocumentWindowController*>(windows.front().get())) {
            documentWindowVisibleThen = window->window().get_visible();
        }
        delegate.requestTermination();
        return false;
    });
    Glib::signal_timeout().connect_once(
        [&] {
            gaveUp = true;
            delegate.requestTermination();
        },
        60000);

    std::string name = "sorvane";
    std::string path = GetParam().argument(folder);
    char* argv[] = {name.data(), path.data(), nullptr};
    EXPECT_EQ(delegate.run(2, argv), 0);
    EXPECT_FALSE(gaveUp) << "the workspace window never came";
    EXPECT_TRUE(workspaceShown);
    EXPECT_EQ(documentWindowsThen, 1u);
    EXPECT_TRUE(documentWindowVisibleThen);
}

INSTANTIATE_TEST_SUITE_P(
    Launches, WorkspaceStartTest,
    ::testing::Values(
        LaunchCase{"file", [](const std::filesystem::path& folder) { return (folder / "notes.md").string(); }},
        LaunchCase{"folder", [](const std::filesystem::path& folder) { return folder.string(); }},
        LaunchCase{"relaunchedFolder",
                   [](const std::filesystem::path& folder) { return projectFolderURLString(folder).value_or(""); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::app
