// The real program started in environments unlike a developer's: it opens
// the document, ends cleanly, and every file it keeps lands below the home
// folder, none below the folder it was started from.
#include "ProgramInstance.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sorvane::app::test::ProgramInstance;

struct LaunchEnvironment {
    const char* name;
    const char* home;  // below the sandbox
    std::vector<std::string> variables;
};

class LaunchEnvironmentTest : public ::testing::TestWithParam<LaunchEnvironment> {};

TEST_P(LaunchEnvironmentTest, keepsItsFilesBelowHomeAndNoneInTheStartFolder) {
    const auto& c = GetParam();
    sorvane::test::TempDir dir{"sorvane-launch-environment"};
    const fs::path home = dir / c.home;
    const fs::path start = dir / "start";
    fs::create_directories(home);
    const auto notes = dir.write("start/notes.md", "# Notes\n");

    auto environment = sorvane::app::test::programEnvironment(home);
    std::erase_if(environment, [](const std::string& entry) {
        return entry.starts_with("XDG_DATA_HOME=") || entry.starts_with("XDG_CACHE_HOME=");
    });
    environment.insert(environment.end(), c.variables.begin(), c.variables.end());

    ProgramInstance program({"notes.md"}, start, environment);
    // Generous: a sanitizer build starts slowly; a hang never says this.
    ASSERT_TRUE(program.waitForLine("opened " + notes.string(), 120s)) << program.output();
    program.signal(SIGTERM);
    EXPECT_TRUE(program.waitForLine("terminating", 60s)) << program.output();
    EXPECT_EQ(program.waitForExit(60s), 0);

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(start)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"notes.md"});
    EXPECT_TRUE(fs::is_regular_file(home / ".config/sorvane/sorvane.json"));
    EXPECT_TRUE(fs::is_regular_file(home / ".local/share/recently-used.xbel")) << "the list of recent documents";
}

INSTANTIATE_TEST_SUITE_P(
    Environments, LaunchEnvironmentTest,
    ::testing::Values(
        LaunchEnvironment{"RelativeBaseFolders",
                          "home",
                          {"XDG_CONFIG_HOME=config", "XDG_DATA_HOME=data", "XDG_CACHE_HOME=cache",
                           "XDG_STATE_HOME=state"}},
        LaunchEnvironment{"HomeWithSpacesAndNoBaseFolders", "my home folder", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
