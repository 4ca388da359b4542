/*
 * LibraryScanner::diff compares two maps of files, keyed by relative path, and returns events in
 * the order renamed, added, changed, removed. The table feeds it hand-made maps, while the disk
 * tests scan a temporary folder before and after a change. A path that vanished and one that
 * appeared become a rename only if they have the same file identity and nothing shows that the
 * inode was used again.
 */
#include "workspace/library/LibraryScanner.h"

#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace sorvane::workspace {
namespace {

using namespace std::chrono_literals;
using Added = LibraryDiffEvent::Added;
using Changed = LibraryDiffEvent::Changed;
using Removed = LibraryDiffEvent::Removed;
using Renamed = LibraryDiffEvent::Renamed;

// A fixed base time. Creation defaults to it and modification to five seconds later, so two calls
// with the same arguments give equal files.
const LibraryDate kT0 = LibraryDate(1'700'000'000s);

LibraryFile file(std::string id, std::uint64_t fileID, std::optional<LibraryDate> created = kT0,
                 std::int64_t size = 10, LibraryDate modified = kT0 + 5s)
{
    // The id serves as map key, name and end of the URL. A fileID of 0 stands for an unknown
    // identity in the cases below.
    LibraryFile f;
    f.id = id;
    f.url = "/lib/" + id;
    f.name = id;
    f.byteCount = size;
    f.modified = modified;
    f.fileID = fileID;
    f.created = created;
    return f;
}

LibraryFileMap mapOf(std::initializer_list<LibraryFile> files)
{
    LibraryFileMap map;
    for (const auto& f : files) map.emplace(f.id, f);
    return map;
}

struct DiffCase {
    std::string name;
    LibraryFileMap before;
    LibraryFileMap after;
    std::vector<LibraryDiffEvent> expected;
};

// GoogleTest finds this by argument lookup and prints the case name instead of dumping both maps.
void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.name; }

class LibraryDiffTest : public ::testing::TestWithParam<DiffCase> {};

TEST_P(LibraryDiffTest, ReportsTheChanges)
{
    EXPECT_EQ(LibraryScanner::diff(GetParam().before, GetParam().after), GetParam().expected);
}

LibraryFile withSummary(LibraryFile f, LibraryDate summary)
{
    f.summaryModified = summary;
    return f;
}

// Files 7 and 7 with equal birth times are one renamed file, even if the size went from 10 to 99.
// A birth time one second later means another file that took over the inode. Without birth times,
// size and modification date decide: 10 and 10 give a rename, 10 and 11 an added and a removed
// file. In the last case, 5 moved, 6 is new, 4 grew from 10 to 20 and 3 is gone.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryDiffTest,
    ::testing::Values(
        DiffCase{"NothingChanged", mapOf({file("a.md", 1)}), mapOf({file("a.md", 1)}), {}},
        DiffCase{"BothEmpty", {}, {}, {}},
        DiffCase{"FirstSnapshotIsOneAdded", {}, mapOf({file("a.md", 1), file("b.md", 2)}),
                 {{Added{{file("a.md", 1), file("b.md", 2)}}}}},
        DiffCase{"MoveWithSameIdentityIsOneRename", mapOf({file("a/x.md", 7)}), mapOf({file("b/x.md", 7)}),
                 {{Renamed{"a/x.md", "b/x.md"}}}},
        DiffCase{"MovedAndEditedIsStillOnlyARename", mapOf({file("x.md", 7)}),
                 mapOf({file("y.md", 7, kT0, 99, kT0 + 60s)}), {{Renamed{"x.md", "y.md"}}}},
        DiffCase{"UnknownIdentityIsAddedAndRemoved", mapOf({file("x.md", 7)}), mapOf({file("y.md", 0)}),
                 {{Added{{file("y.md", 0)}}}, {Removed{{"x.md"}}}}},
        DiffCase{"ReusedInodeWithNewBirthTimeIsAddedAndRemoved", mapOf({file("old.md", 7, kT0)}),
                 mapOf({file("new.md", 7, kT0 + 1s)}), {{Added{{file("new.md", 7, kT0 + 1s)}}}, {Removed{{"old.md"}}}}},
        DiffCase{"WithoutBirthTimeSameSizeAndDateIsARename", mapOf({file("old.md", 7, std::nullopt)}),
                 mapOf({file("new.md", 7, std::nullopt)}), {{Renamed{"old.md", "new.md"}}}},
        DiffCase{"WithoutBirthTimeOtherSizeIsAddedAndRemoved", mapOf({file("old.md", 7, std::nullopt)}),
                 mapOf({file("new.md", 7, std::nullopt, 11)}),
                 {{Added{{file("new.md", 7, std::nullopt, 11)}}}, {Removed{{"old.md"}}}}},
        DiffCase{"TouchedSideFileIsAChange", mapOf({file("a.md", 1)}), mapOf({withSummary(file("a.md", 1), kT0)}),
                 {{Changed{{withSummary(file("a.md", 1), kT0)}}}}},
        DiffCase{"AllKindsInOrder", mapOf({file("gone.md", 3), file("edit.md", 4), file("from.md", 5)}),
                 mapOf({file("edit.md", 4, kT0, 20), file("to.md", 5), file("fresh.md", 6)}),
                 {{Renamed{"from.md", "to.md"}}, {Added{{file("fresh.md", 6)}}},
                  {Changed{{file("edit.md", 4, kT0, 20)}}}, {Removed{{"gone.md"}}}}}),
    [](const auto& info) { return info.param.name; });

// The same on a real file system, where inode numbers are handed out again.
class DiskDiffTest : public ::testing::Test {
protected:
    LibrarySnapshot scan()
    {
        auto snapshot = LibraryScanner::scan(dir.path());
        EXPECT_TRUE(snapshot);
        // A failed scan is recorded and replaced by an empty snapshot, so the test goes on to its
        // comparison instead of reading a missing value.
        return snapshot.value_or(LibrarySnapshot{});
    }

    test::TempDir dir{"library-diff"};
};

TEST_F(DiskDiffTest, MoveIntoAnotherFolderIsOneRename)
{
    dir.write("inbox/note.md", "# Note");
    // An untouched neighbour, which must not appear in the events.
    dir.write("other.md", "x");
    const auto before = scan();
    std::filesystem::create_directory(dir / "archive");
    std::filesystem::rename(dir / "inbox/note.md", dir / "archive/note.md");
    EXPECT_EQ(LibraryScanner::diff(before.filesByID, scan().filesByID),
              (std::vector<LibraryDiffEvent>{{Renamed{"inbox/note.md", "archive/note.md"}}}));
}

TEST_F(DiskDiffTest, DeleteThenCreateAnotherFileIsNeverARename)
{
    dir.write("a.md", "first document");
    const auto before = scan();
    std::filesystem::remove(dir / "a.md");
    // The text is the same on purpose, so the size is equal as well, and the file system may hand
    // the freed inode to b.md. Neither may be enough to make this a rename.
    dir.write("b.md", "first document");
    const auto after = scan();
    const auto events = LibraryScanner::diff(before.filesByID, after.filesByID);
    // The expected file is taken from the second scan, since its inode and times aren't known
    // beforehand.
    EXPECT_EQ(events, (std::vector<LibraryDiffEvent>{{Added{{after.filesByID.at("b.md")}}}, {Removed{{"a.md"}}}}));
}

TEST_F(DiskDiffTest, TouchedSideFileChangesTheDocument)
{
    dir.write("a.md", "# A");
    const auto before = scan();
    // The summary is tracked as part of a.md, so it gives a change of that document and no added
    // file of its own.
    dir.write("a.summary.txt", "Summary.");
    const auto after = scan();
    EXPECT_EQ(LibraryScanner::diff(before.filesByID, after.filesByID),
              (std::vector<LibraryDiffEvent>{{Changed{{after.filesByID.at("a.md")}}}}));
}

}  // namespace
}  // namespace sorvane::workspace
