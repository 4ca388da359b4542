// The real program handed files that are not notes: it says so in a dialog
// naming the file and the reason, stays responsive and ends on SIGTERM.
#include "ProgramInstance.h"
#include "ScreenCapture.h"

#include "support/TempDir.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sorvane::app::test::ProgramInstance;

// One kind of file that cannot be opened as a note. The name labels the test case and its
// screenshot; make prepares the file in the given folder and returns the path to hand to the
// program.
struct HostileFile {
    const char* name;
    std::function<fs::path(const sorvane::test::TempDir&)> make;
};

class OpenFailureTest : public ::testing::TestWithParam<HostileFile> {
protected:
    // Members are initialized in declaration order before this body runs, so home already lies
    // below the temporary folder.
    OpenFailureTest() { fs::create_directories(home); }
    sorvane::test::TempDir dir{"sorvane-open-failure"};
    fs::path home = dir / "home";
};

TEST_P(OpenFailureTest, showsTheReasonAndQuitsOnSigterm) {
    const fs::path file = GetParam().make(dir);
    ProgramInstance program({file.string()}, dir.path(), sorvane::app::test::programEnvironment(home));
    // Generous: a sanitizer build starts slowly; a hang never says this.
    ASSERT_TRUE(program.waitForLine("open failed " + file.string(), 60s)) << program.output();
    // Waiting for the dialog makes the screenshot show it. Lines already read stay in the kept
    // output, so this one is found even if it arrived together with the failure line.
    ASSERT_TRUE(program.waitForLine("open error shown", 60s)) << program.output();
    const auto artifacts = sorvane::test::binaryDirectory() / "test-artifacts";
    fs::create_directories(artifacts);
    EXPECT_TRUE(sorvane::app::test::saveScreen(artifacts / (std::string("open-failure-") + GetParam().name + ".png")));

    program.signal(SIGTERM);
    EXPECT_TRUE(program.waitForLine("terminating", 30s)) << program.output();
    EXPECT_EQ(program.waitForExit(30s), 0);
}

// In the invalidUtf8 case the byte E9 starts a three-byte sequence, but a newline follows instead
// of a continuation byte. The missing case returns a path that is never created.
INSTANTIATE_TEST_SUITE_P(
    Files, OpenFailureTest,
    ::testing::Values(
        HostileFile{"fifo",
                    [](const sorvane::test::TempDir& dir) {
                        // Opening a FIFO for reading normally blocks until a writer appears, and
                        // none ever does here.
                        const auto path = dir / "notes.md";
                        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
                        return path;
                    }},
        HostileFile{"devZero",
                    [](const sorvane::test::TempDir& dir) {
                        // The link has a note's name but leads to a device without an end, so
                        // reading until end of file would never finish.
                        const auto path = dir / "zero.md";
                        fs::create_symlink("/dev/zero", path);
                        return path;
                    }},
        HostileFile{"invalidUtf8", [](const sorvane::test::TempDir& dir) { return dir.write("latin1.md", "caf\xE9\n"); }},
        HostileFile{"missing", [](const sorvane::test::TempDir& dir) { return dir / "gone.md"; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
