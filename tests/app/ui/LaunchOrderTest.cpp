// The real program started with several files: their windows open in the
// order given, whatever their reads take, and the launch ends after them
// (so the Open dialog of a launch without documents stays away).
#include "ProgramInstance.h"
#include "ScreenCapture.h"

#include "support/TempDir.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sorvane::app::test::ProgramInstance;

TEST(LaunchOrderTest, filesGivenTogetherOpenInTheirOrderBeforeTheLaunchEnds) {
    sorvane::test::TempDir dir{"sorvane-launch-order"};
    fs::create_directories(dir / "home");
    // The first read takes longest, so reads alone would finish it last.
    std::string longText = "# Long\n\n";
    while (longText.size() < (std::size_t{3} << 20)) longText += "A line of a long note, read before the others.\n";
    const std::vector<fs::path> files{dir.write("long.md", longText), dir.write("short.md", "# Short\n"),
                                      dir.write("shorter.md", "# S\n")};
    std::vector<std::string> arguments;
    for (const auto& file : files) arguments.push_back(file.string());

    ProgramInstance program(arguments, dir.path(), sorvane::app::test::programEnvironment(dir / "home"));
    // Generous: a sanitizer build starts slowly; a hang never says this.
    ASSERT_TRUE(program.waitForLine("launched", 120s)) << program.output();
    const std::string& output = program.output();
    std::size_t previous = 0;
    for (const auto& file : files) {
        const auto at = output.find("opened " + file.string() + "\n");
        ASSERT_NE(at, std::string::npos) << output;
        EXPECT_GE(at, previous) << file << " opened out of turn:\n" << output;
        previous = at;
    }
    EXPECT_GT(output.find("launched"), previous) << output;
    const auto artifacts = sorvane::test::binaryDirectory() / "test-artifacts";
    fs::create_directories(artifacts);
    EXPECT_TRUE(sorvane::app::test::saveScreen(artifacts / "launch-order.png"));

    program.signal(SIGTERM);
    EXPECT_TRUE(program.waitForLine("terminating", 30s)) << program.output();
    EXPECT_EQ(program.waitForExit(30s), 0);
}

// What follows "--" names files, also those whose names start with "-".
struct EndOfOptionsCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> opened;
};

class EndOfOptionsTest : public ::testing::TestWithParam<EndOfOptionsCase> {};

TEST_P(EndOfOptionsTest, namesAfterTheEndOfOptionsOpenAsFiles) {
    sorvane::test::TempDir dir{"sorvane-end-of-options"};
    fs::create_directories(dir / "home");
    for (const auto& name : GetParam().opened) dir.write(name, "# " + name + "\n");

    ProgramInstance program(GetParam().arguments, dir.path(), sorvane::app::test::programEnvironment(dir / "home"));
    ASSERT_TRUE(program.waitForLine("launched", 120s)) << program.output();
    // Opens and their failures are reported before the launch ends.
    for (const auto& name : GetParam().opened) {
        EXPECT_NE(program.output().find("opened " + (dir / name).string() + "\n"), std::string::npos)
            << program.output();
    }
    EXPECT_EQ(program.output().find("open failed"), std::string::npos) << program.output();

    program.signal(SIGTERM);
    EXPECT_TRUE(program.waitForLine("terminating", 30s)) << program.output();
    EXPECT_EQ(program.waitForExit(30s), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, EndOfOptionsTest,
    ::testing::Values(EndOfOptionsCase{"dashedName", {"--", "-x.md"}, {"-x.md"}},
                      EndOfOptionsCase{"dashedAndPlainNames", {"--", "plain.md", "-x.md"}, {"plain.md", "-x.md"}},
                      EndOfOptionsCase{"fileNamedLikeTheEnd", {"--", "--"}, {"--"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
