// Drives the real program under the test's own X server and session bus.
#include "ProgramInstance.h"

#include "app/core/RelaunchDocuments.h"

#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/TestEnvironment.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using sorvane::app::test::programEnvironment;
using Instance = sorvane::app::test::ProgramInstance;

// Gives each test its own directory and home. Members are initialised in the order of their
// declaration, and each builds on the one before: `home` needs `dir`, and `environment` needs
// `home`. The constructor's body runs after all three.
class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest() { fs::create_directories(home); }

    sorvane::test::TempDir dir{"sorvane-instance"};
    fs::path home = dir / "home";
    std::vector<std::string> environment = programEnvironment(home);
};

TEST_F(SingleInstanceTest, ASecondLaunchHandsItsFilesToTheFirstAndSigtermQuitsThroughTheCoordinator) {
    const auto notes = dir.write("notes.md", "# Notes\n");
    fs::create_directories(dir / "my folder");

    Instance first({}, dir.path(), environment);
    ASSERT_TRUE(first.waitForLine("launched")) << first.output();

    // The file is named relatively here, but the first instance must report it by its full path.
    Instance second({"notes.md"}, dir.path(), environment);
    EXPECT_EQ(second.waitForExit(), 0);
    EXPECT_TRUE(first.waitForLine("opened " + notes.string())) << first.output();

    // A relaunch passes folders in this form.
    Instance third({*sorvane::app::projectFolderURLString(dir / "my folder")}, dir.path(), environment);
    EXPECT_EQ(third.waitForExit(), 0);
    EXPECT_TRUE(first.waitForLine("opened " + (dir / "my folder").string())) << first.output();

    first.signal(SIGTERM);
    EXPECT_TRUE(first.waitForLine("terminating")) << first.output();
    EXPECT_EQ(first.waitForExit(), 0);
    // The second launch exited long before this, so its output is complete and a missing
    // "launched" means that it never got that far.
    EXPECT_EQ(second.output().find("launched"), std::string::npos) << "the second launch started an application";
}

TEST_F(SingleInstanceTest, TheQuitActionEndsTheApplication) {
    Instance first({}, dir.path(), environment);
    ASSERT_TRUE(first.waitForLine("launched")) << first.output();

    // ActivateAction takes the action's name, a list of parameters and the platform data; the quit
    // action is sent with the last two empty.
    std::vector<std::string> call{"/usr/bin/gdbus", "call", "--session", "--dest", "app.sorvane.Sorvane",
                                  "--object-path", "/app/sorvane/Sorvane", "--method",
                                  "org.freedesktop.Application.ActivateAction", "quit", "[]", "{}"};
    // The pointers lead into the strings of `call`, which must stay unchanged until the spawn
    // returns; the null ends the argument list.
    std::vector<char*> args;
    for (auto& a : call) args.push_back(a.data());
    args.push_back(nullptr);
    gint wait = 0;
    // The null environment lets gdbus inherit the test's own, and with it the session bus. Success
    // here only means that gdbus ran; the "terminating" line shows that the action arrived.
    ASSERT_TRUE(g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr,
                             nullptr, &wait, nullptr));
    EXPECT_TRUE(first.waitForLine("terminating")) << first.output();
    EXPECT_EQ(first.waitForExit(), 0);
}

}  // namespace
