/*
 * A watch takes a file path and a callback, and reports changes to that path until it is stopped.
 * The first test changes files in the ways that editors and file managers do, and the second
 * checks the silence after stop(). Both wait with pumpUntil for a counter raised by the callback,
 * so the result doesn't hang on a fixed delay.
 */
#include "workspace/library/GioFileChangeWatch.h"

#include "support/MainContextPump.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

using namespace sorvane::workspace;
using sorvane::test::pumpUntil;

namespace {

namespace fs = std::filesystem;
// An upper limit only; a passing wait ends as soon as its condition holds.
constexpr auto kWait = std::chrono::seconds(20);

void writeFile(const fs::path& path, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the text has been handed to
    // the system before the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(GioFileChangeWatch, ReportsWritesAndSavesThatReplaceTheFile)
{
    sorvane::test::TempDir dir("file-watch");
    fs::create_directories(dir.path() / "elsewhere");
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> change;
    };
    const std::vector<Case> cases = {
        {"written in place", [](const fs::path& file) { writeFile(file, "# new text\n"); }},
        {"saved through a temporary file",
         [](const fs::path& file) {
             // After the rename the path names a different file than the one present when the
             // watch began. A watch bound to the old file would miss this save.
             writeFile(file.string() + ".tmp", "# saved\n");
             fs::rename(file.string() + ".tmp", file);
         }},
        {"moved in from another folder",
         [&](const fs::path& file) {
             const auto other = dir.path() / "elsewhere" / file.filename();
             writeFile(other, "# moved\n");
             fs::rename(other, file);
         }},
    };
    int index = 0;
    for (const auto& c : cases) {
        // Each case gets its own file, from note-0.md to note-2.md, so a late event of one can't
        // count for the next.
        const auto file = dir.path() / ("note-" + std::to_string(index++) + ".md");
        writeFile(file, "# old\n");
        int calls = 0;
        auto watch = GioFileChangeWatch::function()(file, [&] { ++calls; });
        ASSERT_TRUE(watch) << c.name;
        c.change(file);
        // At least one call is enough, since a single write may be reported more than once.
        EXPECT_TRUE(pumpUntil(nullptr, [&] { return calls > 0; }, kWait)) << c.name;
        watch->stop();
    }
}

TEST(GioFileChangeWatch, AStoppedWatchReportsNothing)
{
    sorvane::test::TempDir dir("file-watch-stop");
    const auto stopped = dir.path() / "stopped.md";
    const auto other = dir.path() / "other.md";
    writeFile(stopped, "a");
    writeFile(other, "b");
    int stoppedCalls = 0;
    int otherCalls = 0;
    GioFileChangeWatch first(stopped, [&] { ++stoppedCalls; });
    GioFileChangeWatch second(other, [&] { ++otherCalls; });
    // Stopped before the file changes, so the callback has no reason to run at all.
    first.stop();
    EXPECT_FALSE(first.isWatching());
    writeFile(stopped, "changed");
    // The later change of the other file arrives after anything about the first.
    writeFile(other, "changed");
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return otherCalls > 0; }, kWait));
    EXPECT_EQ(stoppedCalls, 0);
}

}  // namespace
