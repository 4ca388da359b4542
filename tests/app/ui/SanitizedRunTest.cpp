// The program as built, sanitizers and all, through one document's life:
// open, a change on disk shown, close. Any sanitizer report is a failure.
#include "ProgramInstance.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sorvane::app::test::ProgramInstance;

// A file that cannot be opened, or is empty, gives an empty string, because the insertion then
// adds nothing to the stream.
std::string contents(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SanitizedRunTest, opensUpdatesAndClosesADocumentWithoutAReport) {
    sorvane::test::TempDir dir{"sorvane-sanitized"};
    fs::create_directories(dir / "home");
    // Every page library the preview loads: formula, code, diagram.
    const auto notes = dir.write("notes.md", "# Notes\n\n$$x^2$$\n\n```js\nconst a = 1;\n```\n\n"
                                             "```mermaid\ngraph LR\n  A --> B\n```\n");
    auto environment = sorvane::app::test::programEnvironment(dir / "home");
    // By default UBSan prints its report and lets the program go on; halt_on_error makes the first
    // one end the run, so it also shows as a missed line or a bad exit status.
    environment.push_back("UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1");
    const auto errors = dir / "stderr.txt";
    ProgramInstance program({notes.string()}, dir.path(), environment, errors);
    ASSERT_TRUE(program.waitForLine("opened " + notes.string(), 60s)) << program.output() << contents(errors);

    // Writing to the same path is what makes this a change on disk to the open document, not a
    // second one.
    dir.write("notes.md", "# Notes, changed\n\n$$y^2$$\n\n```python\nb = 2\n```\n");
    ASSERT_TRUE(program.waitForLine("reloaded " + notes.string(), 60s)) << program.output() << contents(errors);

    program.signal(SIGTERM);
    EXPECT_TRUE(program.waitForLine("terminating", 30s)) << program.output();
    EXPECT_EQ(program.waitForExit(60s), 0) << contents(errors);
    // Read only after the exit, so that reports printed during shutdown are searched too.
    const std::string report = contents(errors);
    EXPECT_EQ(report.find("runtime error:"), std::string::npos) << report;
    EXPECT_EQ(report.find("AddressSanitizer"), std::string::npos) << report;
}

}  // namespace
