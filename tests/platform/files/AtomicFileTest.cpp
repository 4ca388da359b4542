/*
 * Checks the ways of putting a file in place: replacing it atomically, publishing it under a free
 * name, renaming without overwriting and creating it exclusively. After a write the tests look at
 * more than the contents, namely the mode, symbolic links and the folder itself, where a leftover
 * temporary file would show up as a stray entry. Failures are compared by error kind, so callers
 * can tell a taken name from a missing folder.
 */
#include "platform/files/AtomicFile.h"
#include "platform/files/ExclusiveFile.h"
#include "platform/files/FileReading.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace sorvane::platform;
using sorvane::test::TempDir;
using sorvane::test::readFile;

namespace {

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Keeps the permission, set-ID and sticky bits and drops the file type.
    return info.st_mode & 07777;
}

// Names in `folder` other than `keep`: what a failed write would leave behind.
std::vector<std::string> strayEntries(const std::filesystem::path& folder, const std::set<std::string>& keep) {
    std::vector<std::string> stray;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (!keep.count(entry.path().filename().string())) stray.push_back(entry.path().filename().string());
    return stray;
}

}  // namespace

TEST(AtomicFile, AReaderNeverSeesAPartialFile) {
    TempDir dir;
    const auto target = dir / "doc.md";
    // Large enough that a non-atomic write would be seen half done.
    const std::string first(512 * 1024, 'a');
    // Differs from the first in both length and letter, so a shortened or mixed file equals
    // neither.
    const std::string second(300 * 1024, 'b');
    // One version is in place before the fork, so the reader has no excuse for finding the file
    // missing.
    ASSERT_TRUE(writeFileAtomically(target, first));

    int stopPipe[2];
    ASSERT_EQ(::pipe(stopPipe), 0);
    pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        ::close(stopPipe[1]);
        ::fcntl(stopPipe[0], F_SETFL, O_NONBLOCK);
        int reads = 0;
        char byte;
        // The pipe does not block: read gives -1 while the parent is still writing, 1 for the stop
        // byte and 0 once the pipe is closed. The reader therefore goes on until the writer is
        // done and it has made at least 50 reads itself.
        while (::read(stopPipe[0], &byte, 1) < 0 || reads < 50) {
            auto contents = readWholeFile(target);
            // A failed read counts as well, since the name must not vanish between two versions.
            if (!contents || (contents.value() != first && contents.value() != second)) ::_exit(1);
            ++reads;
        }
        ::_exit(0);
    }
    ::close(stopPipe[0]);
    // Round 0 puts the second version over the first, and from there the contents change with each
    // round.
    for (int round = 0; round < 200; ++round)
        ASSERT_TRUE(writeFileAtomically(target, round % 2 ? first : second));
    ASSERT_EQ(::write(stopPipe[1], "x", 1), 1);
    ::close(stopPipe[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the reader saw a file that was neither version";
    EXPECT_EQ(strayEntries(dir.path(), {"doc.md"}), std::vector<std::string>{});
}

TEST(AtomicFile, KeepsTheModeOfAnExistingFile) {
    TempDir dir;
    const auto target = dir.write("shared.json", "{}");
    ::chmod(target.c_str(), 0640);
    // The given mode is for new files; here it differs from the file's 0640 and must lose to it.
    ASSERT_TRUE(writeFileAtomically(target, "new", 0600));
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(readFile(target), "new");
}

TEST(AtomicFile, NewFileGetsTheGivenModeExactly) {
    TempDir dir;
    // This mask would cut a requested 0644 down to 0600 at creation, so the check below passes
    // only if the mode is set regardless of it.
    const auto mode = ::umask(0077);
    ASSERT_TRUE(writeFileAtomically(dir / "export.html", "<p>", 0644));
    ASSERT_TRUE(writeFileAtomically(dir / "private.json", "{}"));
    ::umask(mode);
    EXPECT_EQ(modeOf(dir / "export.html"), 0644u);
    EXPECT_EQ(modeOf(dir / "private.json"), 0600u);
}

TEST(AtomicFile, WritesThroughASymbolicLink) {
    TempDir dir;
    const auto real = dir.write("notes/real.md", "old");
    std::filesystem::create_symlink(real, dir / "link.md");
    ASSERT_TRUE(writeFileAtomically(dir / "link.md", "new"));
    // Renaming over the link itself would have turned it into a plain file and left the real one
    // old.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.md"));
    EXPECT_EQ(readFile(real), "new");
}

// The temporary file beside the target must not need a longer name than the
// file system takes for the target itself.
TEST(AtomicFile, WritesFilesWithTheLongestNameTheFolderTakes) {
    TempDir dir;
    const long longest = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 16);
    // The ".md" added later brings the name to exactly the limit, for example 252 + 3 = 255.
    const std::string stem(static_cast<std::size_t>(longest) - 3, 'n');
    const auto existing = dir.write(stem + ".md", "old");
    ASSERT_TRUE(writeFileAtomically(existing, "new"));
    EXPECT_EQ(readFile(existing), "new");

    const auto fresh = dir / (std::string(static_cast<std::size_t>(longest) - 3, 'f') + ".md");
    // Publishing a new file goes through another function, so it gets a longest name of its own.
    ASSERT_TRUE(writeNewFile(fresh, "first"));
    EXPECT_EQ(readFile(fresh), "first");
    EXPECT_EQ(strayEntries(dir.path(), {existing.filename().string(), fresh.filename().string()}),
              std::vector<std::string>{});
}

// Each case fails for root too: permission bits would not stop the test user.
struct WriteFailureCase {
    const char* name;
    FileErrorKind kind;
};

class AtomicWriteFailure : public testing::TestWithParam<WriteFailureCase> {};

TEST_P(AtomicWriteFailure, LeavesNothingBehindAndReportsTheCause) {
    TempDir dir;
    dir.write("plain-file", "keep");
    std::filesystem::create_directory(dir / "a-folder");
    // The row's name doubles as the path to write to.
    const auto target = dir / GetParam().name;

    auto replaced = writeFileAtomically(target, "data");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().kind, GetParam().kind);
    // The message has to name the file the caller asked for, not a temporary one.
    EXPECT_NE(replaced.error().message.find(target.string()), std::string::npos) << replaced.error().message;

    auto created = writeNewFile(target, "data");
    ASSERT_FALSE(created);

    // Two failed writes, one from each function, and still nothing but the two entries made above.
    EXPECT_EQ(strayEntries(dir.path(), {"plain-file", "a-folder"}), std::vector<std::string>{});
    EXPECT_EQ(readFile(dir / "plain-file"), "keep");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "a-folder"));
}

INSTANTIATE_TEST_SUITE_P(Cases, AtomicWriteFailure,
                         testing::Values(WriteFailureCase{"plain-file/child.json", FileErrorKind::notADirectory},
                                         WriteFailureCase{"missing-folder/child.json", FileErrorKind::notFound},
                                         WriteFailureCase{"a-folder", FileErrorKind::isADirectory}),
                         [](const auto& info) { return std::string(info.index == 0 ? "ParentIsAFile" : info.index == 1 ? "ParentMissing" : "TargetIsAFolder"); });

TEST(WriteNewFile, PublishesOnlyWhenTheNameIsFree) {
    TempDir dir;
    const auto target = dir / "note.md";
    ASSERT_TRUE(writeNewFile(target, "first", 0640));
    EXPECT_EQ(modeOf(target), 0640u);

    // Refused without touching the file: its contents are checked to be the first ones.
    auto again = writeNewFile(target, "second");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, FileErrorKind::alreadyExists);
    EXPECT_EQ(readFile(target), "first");

    // The link points nowhere, so a check that follows it would call the name free. The name is
    // taken all the same, and the write must not create the link's target either.
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling.md");
    EXPECT_EQ(writeNewFile(dir / "dangling.md", "x").error().kind, FileErrorKind::alreadyExists);
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
    EXPECT_EQ(strayEntries(dir.path(), {"note.md", "dangling.md"}), std::vector<std::string>{});
}

TEST(RenameNoReplace, RefusesAnExistingTarget) {
    TempDir dir;
    const auto from = dir.write("from", "moving");
    const auto to = dir.write("to", "staying");
    EXPECT_EQ(renameNoReplace(from, to).error().kind, FileErrorKind::alreadyExists);
    EXPECT_EQ(readFile(to), "staying");
    // The same source is used again, which also shows that the refused rename left it in place.
    ASSERT_TRUE(renameNoReplace(from, dir / "free"));
    EXPECT_EQ(readFile(dir / "free"), "moving");
    EXPECT_FALSE(std::filesystem::exists(from));
}

TEST(CreateFileExclusively, OpensCloseOnExecAndRefusesExistingNames) {
    TempDir dir;
    auto created = createFileExclusively(dir / "run.lock");
    ASSERT_TRUE(created);
    // The flag keeps the descriptor from passing to programs started through exec.
    EXPECT_TRUE(::fcntl(created.value().get(), F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(createFileExclusively(dir / "run.lock").error().kind, FileErrorKind::alreadyExists);
}
