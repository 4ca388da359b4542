/*
 * Runs LibraryScanner::scan on real folders built in a temporary directory and checks the
 * LibrarySnapshot it returns. The parameterised suite writes a tree, adds links, scans with given
 * limits and compares the collected IDs; its snapshots also pass through checkInvariants, which
 * walks the child tree and holds it against filesByID. Separate tests cover what such a table
 * can't express, among them unreadable roots, pipes, dates, names and sort order. The last ones
 * turn to the helpers libraryFiles and libraryFileKindFromRaw.
 */
#include "workspace/library/LibraryScanner.h"

#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace sorvane::workspace {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

// deepPath(2, "a.md") gives "d1/d2/a.md". The file itself is one level more than the folders, so
// 11 folders put it at depth 12.
std::string deepPath(int folders, const std::string& fileName)
{
    std::string path;
    for (int i = 1; i <= folders; ++i) path += "d" + std::to_string(i) + "/";
    return path + fileName;
}

// Checks what every snapshot must satisfy, whatever the tree.
std::ptrdiff_t checkChildren(const LibrarySnapshot& snapshot, const std::vector<LibraryChild>& children,
                             const std::string& parentID, std::size_t& filesSeen)
{
    // Counts files only. The sum from each subfolder is added on the way back up, so a folder's
    // totalCount covers its whole subtree and not just its direct children.
    std::ptrdiff_t count = 0;
    for (const auto& child : children) {
        // Top-level IDs carry no leading slash: with an empty parent "a.md" stays "a.md", while
        // below "notes" it becomes "notes/a.md".
        const std::string prefix = parentID.empty() ? "" : parentID + "/";
        if (const auto* folder = child.folder()) {
            EXPECT_EQ(folder->id, prefix + folder->name);
            const auto below = checkChildren(snapshot, folder->children, folder->id, filesSeen);
            // Folders without a collected file anywhere below them must be left out of the tree,
            // so each folder met here has to count at least one.
            EXPECT_GE(below, 1) << folder->id << " is an empty folder";
            EXPECT_EQ(folder->totalCount, below) << folder->id;
            count += below;
        } else {
            const auto* file = child.file();
            ++filesSeen;
            ++count;
            EXPECT_EQ(file->id, prefix + file->url.filename().string());
            // An ID is the path relative to the root, so joining the two must give back the file's
            // URL.
            EXPECT_EQ(file->url, snapshot.root / file->id);
            const auto stored = snapshot.filesByID.find(file->id);
            // Tested apart from the comparison because the end iterator must not be dereferenced;
            // ADD_FAILURE records the miss and lets the walk go on.
            if (stored == snapshot.filesByID.end()) {
                ADD_FAILURE() << file->id << " is missing from filesByID";
            } else {
                EXPECT_EQ(stored->second, *file);
            }
        }
    }
    return count;
}

// Three counts have to agree: the snapshot's own total, the size of filesByID and the files met in
// the walk. The walk proves that what is in the tree is also in the map; the equal sizes catch an
// entry that is in the map alone.
void checkInvariants(const LibrarySnapshot& snapshot)
{
    std::size_t filesSeen = 0;
    const auto count = checkChildren(snapshot, snapshot.children, "", filesSeen);
    EXPECT_EQ(snapshot.totalCount, count);
    EXPECT_EQ(static_cast<std::size_t>(snapshot.totalCount), snapshot.filesByID.size());
    EXPECT_EQ(filesSeen, snapshot.filesByID.size());
}

// The order is whatever iterating filesByID gives, so callers compare without regard to order
// unless they expect a single ID.
std::vector<std::string> ids(const LibrarySnapshot& snapshot)
{
    std::vector<std::string> result;
    for (const auto& [id, file] : snapshot.filesByID) result.push_back(id);
    return result;
}

struct TreeCase {
    std::string name;
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> links;  // link -> target (relative to root)
    int maxFiles;
    int maxDepth;
    // The exact result when truncated is false. When it is true, this is the larger set from which
    // the collected files must come.
    std::vector<std::string> expectedIDs;
    bool truncated;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TreeCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

class ScanTreeTest : public ::testing::TestWithParam<TreeCase> {};

TEST_P(ScanTreeTest, CollectsTheKnownFilesWithinTheLimits)
{
    const auto& c = GetParam();
    test::TempDir dir("library-scan");
    for (const auto& file : c.files) dir.write(file, "x");
    for (const auto& [link, target] : c.links) {
        // A link may lie in a folder that no listed file has created yet.
        std::filesystem::create_directories((dir / link).parent_path());
        // The target need not exist: "missing.md" gives a broken link on purpose.
        std::filesystem::create_symlink(dir / target, dir / link);
    }

    const auto snapshot = LibraryScanner::scan(dir.path(), c.maxFiles, c.maxDepth);
    ASSERT_TRUE(snapshot);
    checkInvariants(*snapshot);
    if (c.truncated) {
        // Which files make the cut is the walk's order; only the count is fixed.
        EXPECT_EQ(snapshot->totalCount, c.maxFiles);
        for (const auto& id : ids(*snapshot)) EXPECT_THAT(c.expectedIDs, ::testing::Contains(id));
    } else {
        EXPECT_THAT(ids(*snapshot), UnorderedElementsAreArray(c.expectedIDs));
    }
    EXPECT_EQ(snapshot->isTruncated, c.truncated);
}

// maxDepth counts the file's own level: with 2, "a/one.md" is kept and "a/b/two.md" is not. Only
// files of a supported kind use up maxFiles, so two of them beside a .txt and a .pdf just fit a
// limit of 2, while a third sets isTruncated. Skipped folder names apply at any depth and with
// exact case: "src/build/e.md" is dropped, "Build/b.md" stays.
INSTANTIATE_TEST_SUITE_P(
    Trees, ScanTreeTest,
    ::testing::Values(
        TreeCase{"DepthLimitCollectsDepth12Only",
                 {deepPath(11, "deep.md"), deepPath(12, "deeper.md")}, {}, 20000, 12,
                 {deepPath(11, "deep.md")}, false},
        TreeCase{"SmallDepthLimit", {"top.md", "a/one.md", "a/b/two.md"}, {}, 20000, 2, {"top.md", "a/one.md"}, false},
        TreeCase{"ExactlyAtFileLimitIsNotTruncated", {"a.md", "b.png", "notes.txt", "paper.pdf"}, {}, 2, 12,
                 {"a.md", "b.png"}, false},
        TreeCase{"OneBeyondFileLimitIsTruncated", {"a.md", "b.png", "c.mov", "notes.txt"}, {}, 2, 12,
                 {"a.md", "b.png", "c.mov"}, true},
        TreeCase{"ExtensionsCompareInLowerCase", {"Notes.MD", "Photo.JPG", "Clip.Mp4", "README"}, {}, 20000, 12,
                 {"Notes.MD", "Photo.JPG", "Clip.Mp4"}, false},
        TreeCase{"SkippedFolderNamesMatchExactly",
                 {"build/a.md", "Build/b.md", "node_modules/c.md", "target/d.md", "src/build/e.md", "vendors/f.md"},
                 {}, 20000, 12, {"Build/b.md", "vendors/f.md"}, false},
        TreeCase{"HiddenEntriesAndLinksAreIgnored",
                 {".draft.md", ".notes/a.md", "real/b.md", "outside/c.md"},
                 {{"link.md", "real/b.md"}, {"linked-folder", "outside"}, {"real/broken.md", "missing.md"}},
                 20000, 12, {"real/b.md", "outside/c.md"}, false},
        TreeCase{"FolderNamedLikeADocumentIsEntered", {"chapter.md/part.md", "only.txt/skip.pdf"}, {}, 20000, 12,
                 {"chapter.md/part.md"}, false}),
    [](const auto& info) { return info.param.name; });

TEST(LibraryScannerTest, RootThatIsNoReadableFolderGivesNothing)
{
    test::TempDir dir("library-scan");
    EXPECT_FALSE(LibraryScanner::scan(dir.write("file.md", "x")));
    EXPECT_FALSE(LibraryScanner::scan(dir / "missing"));
    // Root may read a folder whatever its permission bits say, so the locked folder proves
    // something only for other users.
    if (::geteuid() != 0) {
        std::filesystem::create_directory(dir / "locked");
        ::chmod((dir / "locked").c_str(), 0);
        EXPECT_FALSE(LibraryScanner::scan(dir / "locked"));
    }
}

TEST(LibraryScannerTest, PipesAreNeverCollected)
{
    test::TempDir dir("library-scan");
    // The name has a supported extension, so only the file type can keep the pipe out.
    ASSERT_EQ(::mkfifo((dir / "pipe.md").c_str(), 0600), 0);
    dir.write("real.md", "x");
    const auto snapshot = LibraryScanner::scan(dir.path());
    ASSERT_TRUE(snapshot);
    EXPECT_THAT(ids(*snapshot), ElementsAre("real.md"));
}

TEST(LibraryScannerTest, SummarySideFileDatesTheDocumentOnly)
{
    test::TempDir dir("library-scan");
    dir.write("note.md", "# Note");
    dir.write("note.summary.txt", "A summary.");
    dir.write("bare.md", "# Bare");
    dir.write("picture.png", "png");
    dir.write("picture.summary.txt", "not for images");

    const auto snapshot = LibraryScanner::scan(dir.path());
    ASSERT_TRUE(snapshot);
    // The side files are matched by stem and never show up as entries of their own.
    EXPECT_THAT(ids(*snapshot), UnorderedElementsAreArray({"note.md", "bare.md", "picture.png"}));
    EXPECT_TRUE(snapshot->filesByID.at("note.md").summaryModified);
    EXPECT_FALSE(snapshot->filesByID.at("bare.md").summaryModified);
    // The side file's name fits the picture, but only documents take a summary date.
    EXPECT_FALSE(snapshot->filesByID.at("picture.png").summaryModified);
}

TEST(LibraryScannerTest, RecordsSizeAndIdentity)
{
    test::TempDir dir("library-scan");
    dir.write("a.md", "12345");
    dir.write("b.md", "1");
    const auto snapshot = LibraryScanner::scan(dir.path());
    ASSERT_TRUE(snapshot);
    const auto& a = snapshot->filesByID.at("a.md");
    const auto& b = snapshot->filesByID.at("b.md");
    EXPECT_EQ(a.byteCount, 5);
    EXPECT_NE(a.modified, kDistantPast);
    EXPECT_NE(a.fileID, 0u);
    EXPECT_NE(a.fileID, b.fileID);
}

struct FileDateCase {
    const char* name;
    std::int64_t seconds;  // since 1970, as set on the file
};

// Dates a file system may well hold: before 1970, past 2038 and past the
// latest the library's date type can hold (ext4 keeps times to 2446).
TEST(LibraryScannerTest, ModificationDatesFarFromNowKeepTheirOrder)
{
    // Listed from earliest to latest, because the second loop compares each date with the one
    // before it.
    const FileDateCase cases[] = {
        {"1920.md", -1'577'923'200}, {"1970.md", 0},           {"2026.md", 1'798'761'600},
        {"2040.md", 2'208'988'800},  {"2300.md", 10'413'792'000}, {"2446.md", 15'032'385'535},
    };
    test::TempDir dir("library-scan");
    for (const auto& entry : cases) {
        const auto path = dir.write(entry.name, "x");
        // Sets access and modification time alike, with zero nanoseconds so that comparing whole
        // seconds is exact.
        const timespec times[2] = {{entry.seconds, 0}, {entry.seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << entry.name;
    }
    const auto snapshot = LibraryScanner::scan(dir.path());
    ASSERT_TRUE(snapshot);
    // Dates before this bound must come through unchanged. Later ones, such as that of "2300.md",
    // need only land on or after it.
    const std::chrono::sys_seconds latestHeld = std::chrono::sys_days(std::chrono::year(2262) / 1 / 1);
    LibraryDate previous = kDistantPast;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        struct stat info {};
        ASSERT_EQ(::stat((dir / entry.name).c_str(), &info), 0);
        const auto& modified = snapshot->filesByID.at(entry.name).modified;
        // Read back from the file, since a file system with a smaller range may have stored
        // another date than the one asked for.
        const std::chrono::sys_seconds stored{std::chrono::seconds(info.st_mtim.tv_sec)};
        if (stored < latestHeld) {
            EXPECT_EQ(modified, stored);
        } else {
            EXPECT_GE(modified, latestHeld);
        }
        // Equality is allowed because dates beyond what can be held may end up the same.
        EXPECT_GE(modified, previous);
        previous = modified;
    }
}

std::vector<std::string> childNames(const std::vector<LibraryChild>& children)
{
    std::vector<std::string> names;
    for (const auto& child : children) {
        // The added slash tells a folder from a file of the same name.
        names.push_back(child.folder() ? child.folder()->name + "/" : child.file()->name);
    }
    return names;
}

TEST(LibraryScannerTest, SortsFoldersFirstInNaturalCaseInsensitiveOrder)
{
    test::TempDir dir("library-scan");
    // Natural order puts "2 x" before "10 x", which a plain string comparison would reverse.
    // Ignoring case puts "apple" before "Banana", although capitals come first in ASCII.
    for (const char* name : {"10 x.md", "2 x.md", "Banana.md", "apple.md", "zeta/a.md", "Alpha/b.md", "3 y/c.md"}) {
        dir.write(name, "x");
    }
    const auto snapshot = LibraryScanner::scan(dir.path());
    ASSERT_TRUE(snapshot);
    EXPECT_THAT(childNames(snapshot->children),
                ElementsAre("3 y/", "Alpha/", "zeta/", "2 x", "10 x", "apple", "Banana"));
}

TEST(LibraryScannerTest, NamesDropOnlyADocumentsExtension)
{
    test::TempDir dir("library-scan");
    dir.write("topic.md", "a");
    dir.write("topic.markdown", "b");
    dir.write("topic.png", "c");
    dir.write("v1.2.notes.md", "d");
    const auto snapshot = LibraryScanner::scan(dir.path());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->filesByID.at("topic.md").name, "topic");
    EXPECT_EQ(snapshot->filesByID.at("topic.markdown").name, "topic");
    EXPECT_EQ(snapshot->filesByID.at("topic.png").name, "topic.png");
    EXPECT_EQ(snapshot->filesByID.at("topic.png").kind, LibraryFileKind::image);
    // Only the last extension goes; earlier dots belong to the name.
    EXPECT_EQ(snapshot->filesByID.at("v1.2.notes.md").name, "v1.2.notes");
}

TEST(LibraryScannerTest, EmptyLibraryHasNoChildren)
{
    test::TempDir dir("library-scan");
    dir.write("only-text/readme.txt", "x");
    // The root is spelled with a trailing "/./", whose filename() is empty. The scan must tidy it,
    // or root and rootName below would not match.
    const auto snapshot = LibraryScanner::scan(dir.path() / "." / "");
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->children.empty());
    EXPECT_EQ(snapshot->totalCount, 0);
    EXPECT_EQ(snapshot->root, dir.path());
    EXPECT_EQ(snapshot->rootName, dir.path().filename().string());
}

TEST(LibraryFilesTest, FlattensSubfoldersBeforeAFoldersOwnFiles)
{
    test::TempDir dir("library-scan");
    dir.write("root.md", "x");
    dir.write("folder/own.md", "x");
    dir.write("folder/sub/inner.md", "x");
    const auto snapshot = LibraryScanner::scan(dir.path());
    ASSERT_TRUE(snapshot);
    // A list that already holds an entry shows that libraryFiles appends and does not clear.
    std::vector<LibraryFile> files{LibraryFile{.id = "kept"}};
    libraryFiles(snapshot->children, files);
    std::vector<std::string> order;
    for (const auto& file : files) order.push_back(file.id);
    EXPECT_THAT(order, ElementsAre("kept", "folder/sub/inner.md", "folder/own.md", "root.md"));
}

TEST(LibraryFileKindTest, RawValuesAreExact)
{
    EXPECT_EQ(libraryFileKindFromRaw("video"), LibraryFileKind::video);
    // Raw values are compared with their case, and one that doesn't match gives no kind.
    EXPECT_FALSE(libraryFileKindFromRaw("Document"));
    EXPECT_FALSE(libraryFileKindFromRaw(""));
}

}  // namespace
}  // namespace sorvane::workspace
