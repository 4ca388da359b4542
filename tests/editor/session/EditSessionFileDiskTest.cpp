// The disk check and the writes on real files.
#include "editor/core/EditSessionFileDisk.h"
#include "editor/core/EditorDiskCheck.h"

#include "app/core/MarkdownDocument.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::editor::test {
namespace {

using Kind = EditorDiskState::Kind;

// `diskText` is compared in each row, so it must be empty unless the file counts as changed.
struct DiskCheckCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> prepare;  ///< makes the file at the path
    std::string baseline;
    Kind expected;
    std::string diskText;  ///< for changed
};

void PrintTo(const DiskCheckCase& row, std::ostream* out) { *out << row.name; }

// Writes past the class under test and in binary mode, so the rows control the exact bytes,
// including CRLF and invalid UTF-8. The ASSERT ends just this helper, not the test that called it.
void writeBytes(const std::filesystem::path& file, std::string_view bytes) {
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

class EditSessionDiskCheckTest : public ::testing::TestWithParam<DiskCheckCase> {};

TEST_P(EditSessionDiskCheckTest, ComparesTheFileWithTheBaseline) {
    const auto& row = GetParam();
    sorvane::test::TempDir folder;
    const auto file = folder / "note.md";
    row.prepare(file);
    EditSessionFileDisk disk;
    const auto state = editorDiskState(disk, file, row.baseline);
    EXPECT_EQ(state.kind, row.expected);
    EXPECT_EQ(state.diskText, row.diskText);
}

// Canonically equivalent text and a leading byte order mark make no difference, but line endings
// and a last newline count. For example, U+00E9 matches "e" plus U+0301, while CRLF against LF is
// changed. The lone byte E9 before a newline is not valid UTF-8, so that file is unreadable
// instead of changed. A link to nowhere counts as removed, a folder at the path as unreadable.
const DiskCheckCase kDiskCheckCases[] = {
    {"SameBytes", [](const auto& f) { writeBytes(f, "# Caf\u00e9\n"); }, "# Caf\u00e9\n", Kind::unchanged, ""},
    {"NfdBytesAgainstNfcText", [](const auto& f) { writeBytes(f, "# Cafe\u0301\n"); }, "# Caf\u00e9\n",
     Kind::unchanged, ""},
    {"OnlyLineEndingsDiffer", [](const auto& f) { writeBytes(f, "a\r\nb\r\n"); }, "a\nb\n", Kind::changed,
     "a\r\nb\r\n"},
    {"TrailingNewlineCounts", [](const auto& f) { writeBytes(f, "a\n"); }, "a", Kind::changed, "a\n"},
    {"InvalidUtf8", [](const auto& f) { writeBytes(f, "caf\xe9\n"); }, "caf\u00e9\n", Kind::unreadable, ""},
    {"Deleted", [](const auto&) {}, "a", Kind::removed, ""},
    {"DanglingLink", [](const auto& f) { std::filesystem::create_symlink(f.parent_path() / "gone.md", f); }, "a",
     Kind::removed, ""},
    {"FolderInItsPlace", [](const auto& f) { std::filesystem::create_directory(f); }, "a", Kind::unreadable, ""},
    {"ByteOrderMarkAgainstTheOpenedText", [](const auto& f) { writeBytes(f, "\xEF\xBB\xBF---\ntitle: x\n---\n"); },
     "---\ntitle: x\n---\n", Kind::unchanged, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, EditSessionDiskCheckTest, ::testing::ValuesIn(kDiskCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EditSessionDiskCheck, AByteOrderMarkFileReadsAsOpened) {
    sorvane::test::TempDir folder;
    const auto file = folder.write("bom.md", "\xEF\xBB\xBF# Title\n");
    // The baseline comes from the document loader rather than a literal, so the test fails if the
    // loader and the disk check treat the mark differently.
    auto opened = app::MarkdownDocument::open(file);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<app::MarkdownDocument>>(opened));
    const std::string text = std::get<0>(opened)->markdown();
    EditSessionFileDisk disk;
    const auto state = editorDiskState(disk, file, text);
    EXPECT_EQ(state.kind, Kind::unchanged);
    // What is written over it keeps the mark.
    EXPECT_TRUE(state.byteOrderMark);
}

TEST(EditSessionDiskCheck, NoFileOrNoBaselineIsUnreadable) {
    EditSessionFileDisk disk;
    EXPECT_EQ(editorDiskState(disk, std::nullopt, std::string("a")).kind, Kind::unreadable);
    // The path does not exist either, yet the answer is not removed: a missing baseline outweighs
    // the file's absence.
    EXPECT_EQ(editorDiskState(disk, std::filesystem::path("/nonexistent/x.md"), std::nullopt).kind, Kind::unreadable);
}

struct TextsCase {
    const char* name;
    std::string a;
    std::string b;
    bool equal;
};

class EditorTextsEqualTest : public ::testing::TestWithParam<TextsCase> {};

// Canonical equivalence and nothing else, also where the texts share a long
// prefix and suffix around the difference.
TEST_P(EditorTextsEqualTest, ComparesCanonically) {
    const auto& row = GetParam();
    // Long enough that the differing part sits deep inside equal text. The last check has a suffix
    // alone, so the difference lies at the very start.
    const std::string around(5000, 'x');
    EXPECT_EQ(editorTextsEqual(row.a, row.b), row.equal);
    EXPECT_EQ(editorTextsEqual(row.b, row.a), row.equal);
    EXPECT_EQ(editorTextsEqual(around + row.a + around, around + row.b + around), row.equal);
    EXPECT_EQ(editorTextsEqual(row.a + around, row.b + around), row.equal);
}

// Several rows aim at cuts in a wrong place when equal ends are skipped. U+00E9 is C3 A9 and
// U+00E8 is C3 A8, so a byte-wise shared prefix ends inside a character. In "xe" plus U+0301
// against "x" plus U+00E9 the mark belongs to the letter before it and cannot be judged alone.
// U+0301 and U+0323 have different combining classes, so their order does not matter. U+1100
// U+1161 U+11A8 composes to U+AC01, as does U+AC00 U+11A8.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorTextsEqualTest,
    ::testing::Values(
        TextsCase{"Same", "caf\u00e9", "caf\u00e9", true},
        TextsCase{"ComposedAgainstDecomposed", "Caf\u00e9 bar", "Cafe\u0301 bar", true},
        TextsCase{"DifferentLetters", "a\u00e9b", "a\u00e8b", false},
        TextsCase{"SharedLeadByteOfDifferentCharacters", "\u00e9", "\u00e8", false},
        TextsCase{"MarksInEitherOrder", "e\u0301\u0323", "e\u0323\u0301", true},
        TextsCase{"MarkAfterTheSharedPart", "xe\u0301", "x\u00e9", true},
        TextsCase{"SharedMarkAfterDifferentBases", "e\u0301", "o\u0301", false},
        TextsCase{"SharedMarkAfterEquivalentBases", "e\u0301\u0301", "\u00e9\u0301", true},
        TextsCase{"HangulJamoAgainstSyllable", "\u1100\u1161\u11a8", "\uac01", true},
        TextsCase{"HangulTrailingJamoDiffers", "\uac00\u11a8", "\uac00\u11a9", false},
        TextsCase{"HangulSyllablePlusJamo", "\uac00\u11a8", "\u1100\u1161\u11a8", true},
        TextsCase{"LineEndings", "a\nb", "a\r\nb", false},
        TextsCase{"TrailingNewline", "a", "a\n", false},
        TextsCase{"Empty", "", "\u0301", false},
        TextsCase{"Singleton", "\u212b", "\u00c5", true}),
    [](const auto& info) { return std::string(info.param.name); });

mode_t modeOf(const std::filesystem::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
    return info.st_mode & 07777;
}

TEST(EditSessionFileDiskWrite, KeepsTheModeOfTheFile) {
    sorvane::test::TempDir folder;
    const auto file = folder.write("note.md", "old");
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    EditSessionFileDisk disk;
    ASSERT_TRUE(disk.write(file, "new"));
    EXPECT_EQ(sorvane::test::readFile(file), "new");
    EXPECT_EQ(modeOf(file), 0644);
}

TEST(EditSessionFileDiskWrite, ANewFileIsReadableByOthers) {
    sorvane::test::TempDir folder;
    EditSessionFileDisk disk;
    ASSERT_TRUE(disk.write(folder / "new.md", "text"));
    EXPECT_EQ(modeOf(folder / "new.md"), 0644);
}

// `expected` is 0666 with the umask's bits cleared: 022 gives 0644, 077 gives 0600, 002 gives
// 0664.
struct NewFileModeCase {
    const char* name;
    mode_t umask;
    mode_t expected;
};

void PrintTo(const NewFileModeCase& row, std::ostream* out) { *out << row.name; }

class EditSessionNewFileModeTest : public ::testing::TestWithParam<NewFileModeCase> {};

// A new document (a first save, a recreated file) gets what any new file of
// the user gets: the user's umask decides who else may read it.
TEST_P(EditSessionNewFileModeTest, FollowsTheUmask) {
    sorvane::test::TempDir folder;
    EditSessionFileDisk disk;
    // The umask belongs to the whole process, so the result is kept and the old mask restored
    // before any assertion can leave the test.
    const mode_t before = ::umask(GetParam().umask);
    const bool written = static_cast<bool>(disk.write(folder / "new.md", "text"));
    ::umask(before);
    ASSERT_TRUE(written);
    EXPECT_EQ(modeOf(folder / "new.md"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, EditSessionNewFileModeTest,
                         ::testing::Values(NewFileModeCase{"Usual", 022, 0644}, NewFileModeCase{"Private", 077, 0600},
                                           NewFileModeCase{"Group", 002, 0664}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EditSessionFileDiskWrite, ReplacesTheTargetOfASymbolicLink) {
    sorvane::test::TempDir folder;
    const auto target = folder.write("real/note.md", "old");
    const auto link = folder / "link.md";
    std::filesystem::create_symlink(target, link);
    EditSessionFileDisk disk;
    ASSERT_TRUE(disk.write(link, "new"));
    // A rename onto the link's own path would put a plain file there and leave the target at
    // "old"; the two checks rule out both.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(sorvane::test::readFile(target), "new");
}

TEST(EditSessionFileDiskWrite, WritingIntoAMissingFolderFails) {
    sorvane::test::TempDir folder;
    EditSessionFileDisk disk;
    EXPECT_FALSE(disk.write(folder / "missing" / "note.md", "text"));
}

struct InPlaceCase {
    const char* name;
    std::string before;
    std::string after;
};

class EditSessionInPlaceWriteTest : public ::testing::TestWithParam<InPlaceCase> {};

// The rewrite for folders that take no temporary file: it must cut a longer
// old text to the new length and keep the file itself (mode, links).
TEST_P(EditSessionInPlaceWriteTest, RewritesTheWholeFile) {
    sorvane::test::TempDir folder;
    const auto file = folder.write("note.md", GetParam().before);
    // 0640 differs from the 0644 a new file gets under a umask of 022, so a recreated file would
    // show in the mode.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    ASSERT_TRUE(rewriteFileInPlace(file, GetParam().after));
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(sorvane::test::readFile(file), GetParam().after);
    // The same inode proves the file was rewritten and not replaced, which is what lets other hard
    // links see the new text.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(modeOf(file), 0640);
}

// In the first row a missing cut would leave "short" followed by 4995 old bytes; the last row
// needs the cut even though there is nothing to write.
INSTANTIATE_TEST_SUITE_P(Cases, EditSessionInPlaceWriteTest,
                         ::testing::Values(InPlaceCase{"Shorter", std::string(5000, 'x'), "short"},
                                           InPlaceCase{"Longer", "short", std::string(5000, 'y')},
                                           InPlaceCase{"Empty", "text", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EditSessionFileDiskWrite, FallsBackInPlaceWhenTheFolderTakesNoNewFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root";
    sorvane::test::TempDir folder;
    const auto file = folder.write("locked/note.md", std::string(3000, 'x'));
    // Without write permission on the folder no entry can be added or renamed, while the file
    // itself stays writable, which leaves the in-place rewrite as the way through.
    ASSERT_EQ(::chmod(file.parent_path().c_str(), 0555), 0);
    EditSessionFileDisk disk;
    // Kept in a variable so the permissions come back before any check, letting the temporary
    // folder be cleaned up.
    const bool written = static_cast<bool>(disk.write(file, "new"));
    ::chmod(file.parent_path().c_str(), 0755);
    EXPECT_TRUE(written);
    EXPECT_EQ(sorvane::test::readFile(file), "new");
}

// A disk with no room for the longer text: the rewrite fails before touching
// the old one, instead of leaving the new text's start over the old text.
// The file size limit stands in for a full disk (EFBIG where ENOSPC would be).
TEST(EditSessionInPlaceWrite, NoRoomForALongerTextLeavesTheOldOne) {
    sorvane::test::TempDir folder;
    const std::string old = "The old text.\n";
    const auto file = folder.write("note.md", old);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with EFBIG.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Room for the 14 old bytes but not for 4096 new ones. Lowering the soft limit alone allows
    // raising it again without privileges.
    limited.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Both process-wide settings are put back before the checks, the limit first, so that no write
    // meets the limit with the default signal action.
    const bool written = static_cast<bool>(rewriteFileInPlace(file, std::string(4096, 'n')));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(sorvane::test::readFile(file), old);
}

TEST(EditSessionInPlaceWrite, AMissingFileFails) {
    sorvane::test::TempDir folder;
    EXPECT_FALSE(rewriteFileInPlace(folder / "gone.md", "text"));
    // Failing is not enough: the rewrite must not create the file it was asked to change.
    EXPECT_FALSE(std::filesystem::exists(folder / "gone.md"));
}

}  // namespace
}  // namespace sorvane::editor::test
