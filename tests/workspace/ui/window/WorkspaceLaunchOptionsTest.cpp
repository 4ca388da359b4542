/*
 * Checks how start-up arguments become launch options and how a launch folder is opened. The first
 * test is pure: it feeds argument lists to the parser and to the function that strips the options,
 * and compares both results with one table row. The folder tests call openLaunchFolder on a
 * started harness, with real directories and links below its home. The library tree is waited for
 * by pumping the main loop before a test looks into it.
 */
#include "WorkspaceStateHarness.h"
#include "workspace/ui/window/core/WorkspaceLaunchActions.h"
#include "workspace/ui/window/core/WorkspaceLaunchOptions.h"

#include "workspace/library/SettingsStore.h"

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

using Options = WorkspaceLaunchOptions;

// Both functions get the same list, so a row fails as soon as parsing and stripping disagree about
// which positions belong to an option.
struct LaunchCase {
    const char* name;
    std::vector<std::string> arguments;
    Options expected;
    std::vector<std::string> left;
};

TEST(WorkspaceLaunchOptions, ReadsFirstOccurrencesAndStripsEveryPositionTheyRead)
{
    // An option takes the argument after it as its value, whatever it looks like: with
    // "--open-folder --preview-screen H" the folder is "--preview-screen", and that same word
    // still counts as an option and reads "H". An option with too few values yields nothing, but
    // it is stripped together with the value it did get. Later repeats are stripped too, although
    // only the first is read.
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

    // A refused path must leave the state untouched, so the route and the pending presentation are
    // checked after each one.
    for (const auto& path : {file, harness.home.path() / "missing", std::filesystem::path()}) {
        SCOPED_TRACE(path.string());
        EXPECT_FALSE(openLaunchFolder(state, path.string()));
        EXPECT_EQ(state.route.get(), WorkspaceRoute::welcome);
        EXPECT_FALSE(state.pendingRealPresentation);
    }
    state.query.set("typed");
    EXPECT_TRUE(openLaunchFolder(state, (harness.home.path() / "link").string()));
    EXPECT_EQ(state.route.get(), WorkspaceRoute::guide);
    EXPECT_EQ(state.query.get(), "");
    // An ASSERT, because the next line dereferences the tree. The count is 1 as plain.txt lies
    // beside the linked folder, not in it.
    ASSERT_TRUE(harness.pumpUntil([&] { return state.libraryTree.get() != nullptr; }));
    EXPECT_EQ(state.libraryTree.get()->totalCount, 1);
}

// The folder is opened and kept by its full path, not by a path that only
// means something from the directory the app was started in.
TEST(WorkspaceLaunchFolder, RelativeFoldersAreTakenFromTheWorkingDirectoryAndKeptInFull)
{
    struct Case {
        const char* name;
        std::string value;
        std::string expected;  // below the harness home
        // The initializer reads `expected`, so this field must stay declared after it.
        std::string storedText = expected;  // the settings hold text: bad bytes become U+FFFD
    };
    const std::vector<Case> cases = {
        {"plain name", "lib", "work/lib"},
        {"dot and trailing slash", "./lib/", "work/lib"},
        {"up and down", "../x/lib", "x/lib"},
        {"absolute", "", "x/lib"},
        {"link to a folder", "link", "work/link"},
        {"name that is not UTF-8", "b\xe4r", "work/b\xe4r", "work/b\uFFFDr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WorkspaceStateHarness harness;
        harness.start();
        const auto home = harness.home.path();
        for (const char* folder : {"work/lib", "x/lib", "work/b\xe4r"}) {
            std::filesystem::create_directories(home / folder);
        }
        std::filesystem::create_symlink(home / "x/lib", home / "work/link");
        // An absolute path needs the harness home, which the table cannot know, so it is put
        // together here.
        const std::string value = c.value.empty() ? (home / "x/lib").string() : c.value;

        // The working directory belongs to the whole process. It is put back before the first
        // ASSERT, which would otherwise leave the test with later tests still running in this
        // directory.
        const auto before = std::filesystem::current_path();
        std::filesystem::current_path(home / "work");
        const bool opened = openLaunchFolder(*harness.state, value);
        std::filesystem::current_path(before);

        ASSERT_TRUE(opened);
        const auto expected = home / c.expected;
        // Dots are folded away but links are not resolved: "../x/lib" from work gives x/lib, while
        // "link" stays work/link although it points to x/lib.
        EXPECT_EQ(harness.state->library->rootURL(), expected);
        const auto stored = SettingsStore(harness.defaults).storedLibrary();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->rootPath, (home / c.storedText).string());
        ASSERT_TRUE(harness.pumpUntil([&] { return harness.state->libraryTree.get() != nullptr; }));
        EXPECT_EQ(harness.state->libraryTree.get()->root, expected);
    }
}

}  // namespace
}  // namespace sorvane::workspace
