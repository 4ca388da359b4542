#include "WorkspaceStateHarness.h"
#include "workspace/ui/window/core/WorkspaceLaunchActions.h"
#include "workspace/ui/window/core/WorkspaceLaunchOptions.h"

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

using Options = WorkspaceLaunchOptions;

struct LaunchCase {
    const char* name;
    std::vector<std::string> arguments;
    Options expected;
    std::vector<std::string> left;
};

TEST(WorkspaceLaunchOptions, ReadsFirstOccurrencesAndStripsEveryPositionTheyRead)
{
    const std::vector<LaunchCase> cases = {
        {"nothing", {"sorvane"}, {}, {"sorvane"}},
        {"folder as last argument", {"sorvane", "--open-folder"}, {}, {"sorvane"}},
        {"first occurrence wins",
         {"sorvane", "--open-folder", "/a", "--open-folder", "/b"},
         {"/a", {}, {}},
         {"sorvane"}},
        {"an option as the value",
         {"sorvane", "--open-folder", "--preview-screen", "H"},
         {"--preview-screen", "H", {}},
         {"sorvane"}},
        {"preview screen as last argument", {"sorvane", "x.md", "--preview-screen"}, {}, {"sorvane", "x.md"}},
        {"acceptance with one value", {"sorvane", "--model-acceptance", "/models"}, {}, {"sorvane"}},
        {"acceptance with an empty address",
         {"sorvane", "--model-acceptance", "/models", ""},
         {{}, {}, Options::ModelAcceptance{"/models", ""}},
         {"sorvane"}},
        {"files around the options",
         {"sorvane", "a.md", "--preview-screen", "K", "b.md"},
         {{}, "K", {}},
         {"sorvane", "a.md", "b.md"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Options::parse(c.arguments), c.expected);
        EXPECT_EQ(withoutWorkspaceLaunchOptions(c.arguments), c.left);
    }
}

TEST(WorkspaceLaunchFolder, OpensFoldersAndLinksToThemButNothingElse)
{
    test::WorkspaceStateHarness harness;
    harness.start();
    WorkspaceState& state = *harness.state;
    const auto folder = harness.home.path() / "library";
    std::filesystem::create_directories(folder);
    harness.home.write("library/a.md", "# A\n");
    const auto file = harness.home.write("plain.txt", "x");
    std::filesystem::create_symlink(folder, harness.home.path() / "link");

    for (const auto& path : {file, harness.home.path() / "missing"}) {
        SCOPED_TRACE(path.string());
        EXPECT_FALSE(openLaunchFolder(state, path.string()));
        EXPECT_EQ(state.route.get(), WorkspaceRoute::welcome);
        EXPECT_FALSE(state.pendingRealPresentation);
    }
    state.query.set("typed");
    EXPECT_TRUE(openLaunchFolder(state, (harness.home.path() / "link").string()));
    EXPECT_EQ(state.route.get(), WorkspaceRoute::guide);
    EXPECT_EQ(state.query.get(), "");
    ASSERT_TRUE(harness.pumpUntil([&] { return state.libraryTree.get() != nullptr; }));
    EXPECT_EQ(state.libraryTree.get()->totalCount, 1);
}

}  // namespace
}  // namespace sorvane::workspace
