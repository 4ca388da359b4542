/*
 * Exercises the store that keeps imported notes in one folder, using real temporary directories. A
 * write goes to a hidden temporary file first and is then published under the note's name, so the
 * tests look both at the destination and for temporary files left behind. Failures are brought
 * about through the store's injectFailure hook, through links and names the store or the folder
 * refuses, or by file size limits in a forked child. The sweep tests cover what remains when a
 * writing process dies.
 */
#include "workspace/github/StarsFileStore.h"
#include "workspace/github/StarsImportError.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;
using sorvane::test::readFile;
using sorvane::test::TempDir;

// Matches by prefix alone and doesn't descend into subfolders, so a temporary file shows up
// whatever its ending.
std::vector<std::string> temporaryFilesIn(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with(".zrt-stars-")) found.push_back(name);
    }
    return found;
}

// Gives nullopt when the action succeeds. Exceptions of other types pass through, and gtest then
// fails the test.
std::optional<StarsImportError> importError(const std::function<void()>& action) {
    try {
        action();
    } catch (const StarsImportFailure& failure) {
        return failure.error();
    }
    return std::nullopt;
}

TEST(StarsFileStore, SanitizesNameComponents) {
    struct Case {
        std::string input;
        std::optional<std::string> output;
    };
    // Leading dots are stripped, and a name with nothing left is refused. A character outside
    // ASCII letters, digits, dot, underscore and hyphen becomes one underscore, counted as the
    // reader sees it: the thumb with its skin tone is two code points but gives a single
    // underscore. A name of 101 characters is refused, not shortened.
    const Case cases[] = {
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"....", std::nullopt},
        {"...word", "word"},
        {"a b/c", "a_b_c"},
        {"café", "caf_"},
        {"e\u0301t\u00e9", "_t_"},  // a combined accent is one character
        {"中文", "__"},
        {"👍🏽x", "_x"},
        {std::string(100, 'a'), std::string(100, 'a')},
        {std::string(101, 'a'), std::nullopt},
        {"ok._-Z9", "ok._-Z9"},
    };
    for (const auto& c : cases) EXPECT_EQ(StarsFileStore::sanitizeComponent(c.input), c.output) << c.input;
}

TEST(StarsFileStore, NoteFileNameJoinsOwnerAndRepository) {
    EXPECT_EQ(StarsFileStore::fileName("a.b", "my repo"), "a.b--my_repo.md");
    // One unusable part is enough to refuse the whole name; no placeholder is put in its place.
    EXPECT_EQ(StarsFileStore::fileName("..", "x"), std::nullopt);
    EXPECT_EQ(StarsFileStore::fileName("x", ""), std::nullopt);
}

TEST(StarsFileStore, CreatesItsRootOrRefusesAFile) {
    TempDir temp;
    StarsFileStore store(temp / "a/b/notes");
    EXPECT_TRUE(fs::is_directory(temp / "a/b/notes"));
    // The root is kept in resolved form, since the temporary directory may itself be reached
    // through a link.
    EXPECT_EQ(store.rootPath(), fs::canonical(temp / "a/b/notes").string());

    temp.write("file", "x");
    auto error = importError([&] { StarsFileStore blocked(temp / "file"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, StarsImportError::Kind::outputDirectoryInvalid);
    EXPECT_TRUE(error->text.starts_with("无法创建或访问 " + (temp / "file").string() + "：")) << error->text;
}

TEST(StarsFileStore, ConfinementRefusesSiblingsAndOutwardLinks) {
    TempDir temp;
    StarsFileStore store(temp / "root");
    // This sibling's path begins with the text of the root's path, so comparing plain string
    // prefixes would wrongly let it in.
    fs::create_directories(temp / "root-old");
    fs::create_symlink(temp / "root-old", temp / "root" / "out");
    fs::create_directories(temp / "root" / "sub");
    fs::create_symlink(temp / "root" / "sub", temp / "root" / "in");

    EXPECT_TRUE(store.contains(store.url("new.md")));
    EXPECT_TRUE(store.contains(temp / "root"));
    EXPECT_TRUE(store.contains(temp / "root" / "in" / "x.md"));
    EXPECT_FALSE(store.contains(temp / "root-old" / "x.md"));
    EXPECT_FALSE(store.contains(temp / "root" / "out" / "x.md"));
    EXPECT_FALSE(store.contains(temp / "root" / "out"));
    EXPECT_FALSE(store.contains(store.url("../x.md")));

    // write() does its own confinement check, so callers need not ask contains() first. The error
    // gives the file name without its folder.
    for (const auto& outside : {temp / "root-old" / "x.md", temp / "root" / "out" / "y.md", store.url("../z.md")}) {
        auto error = importError([&] { store.write("data", outside, false); });
        ASSERT_TRUE(error) << outside;
        EXPECT_EQ(*error, StarsImportError::outputDirectoryInvalid("写入目标越界：" + outside.filename().string()));
        EXPECT_FALSE(fs::exists(outside));
    }
    EXPECT_TRUE(fs::is_empty(temp / "root-old"));

    // A link that leads nowhere is judged where it lies, and is never written through.
    fs::create_symlink(temp / "root-old" / "gone.md", temp / "root" / "dangling.md");
    EXPECT_TRUE(store.contains(store.url("dangling.md")));
    // The link itself occupies the name, so the write is refused as a conflict even though nothing
    // exists at the link's target.
    EXPECT_EQ(importError([&] { store.write("data", store.url("dangling.md"), false); }),
              StarsImportError::destinationExists("dangling.md"));
    EXPECT_TRUE(fs::is_symlink(temp / "root" / "dangling.md"));
    EXPECT_TRUE(fs::is_empty(temp / "root-old"));

    // So is a link that cannot be followed at all: one that points at itself,
    // or one of a pair that point at each other.
    struct Unfollowable {
        std::string name;
        fs::path target;
    };
    const Unfollowable links[] = {
        {"self.md", temp / "root" / "self.md"},
        {"ping.md", temp / "root" / "pong.md"},
        {"pong.md", temp / "root" / "ping.md"},
    };
    for (const auto& link : links) fs::create_symlink(link.target, temp / "root" / link.name);
    // A second loop, so that ping.md and pong.md both exist and really form a cycle when they are
    // checked.
    for (const auto& link : links) {
        EXPECT_TRUE(store.contains(store.url(link.name))) << link.name;
        EXPECT_EQ(importError([&] { store.write("data", store.url(link.name), false); }),
                  StarsImportError::destinationExists(link.name))
            << link.name;
        EXPECT_TRUE(fs::is_symlink(temp / "root" / link.name)) << link.name;
    }
    EXPECT_TRUE(temporaryFilesIn(temp / "root").empty());
}

TEST(StarsFileStore, WritesNewAndReplacesOwnNotes) {
    TempDir temp;
    StarsFileStore store(temp / "root");
    const auto note = store.url("a--b.md");
    store.write("first", note, false);
    EXPECT_EQ(readFile(note), "first");
    // With true as the last argument an existing note may be replaced; with false it is a
    // conflict.
    store.write("second", note, true);
    EXPECT_EQ(store.read(note), "second");
    EXPECT_TRUE(temporaryFilesIn(temp / "root").empty());
}

TEST(StarsFileStore, NeverOverwritesAFileItDidNotWrite) {
    TempDir temp;
    StarsFileStore store(temp / "root");
    const auto note = temp.write("root/a--b.md", "the user's");
    auto error = importError([&] { store.write("ours", note, false); });
    EXPECT_EQ(error, StarsImportError::destinationExists("a--b.md"));
    EXPECT_EQ(readFile(note), "the user's");
    EXPECT_TRUE(temporaryFilesIn(temp / "root").empty());
}

TEST(StarsFileStore, AFileCreatedAtPublishIsKept) {
    TempDir temp;
    StarsFileStore store(temp / "root");
    const auto note = store.url("a--b.md");
    // The hook runs at the publish stage, after the new text was prepared, and puts a file at the
    // destination. Publishing must itself refuse to replace it, as an earlier existence check
    // would have found nothing. Returning nullptr lets the write go on.
    store.injectFailure = [&](const fs::path& destination, StarsWriteStage stage) -> std::exception_ptr {
        if (stage == StarsWriteStage::publish) std::ofstream(destination) << "appeared";
        return nullptr;
    };
    auto error = importError([&] { store.write("ours", note, false); });
    EXPECT_EQ(error, StarsImportError::destinationExists("a--b.md"));
    EXPECT_EQ(readFile(note), "appeared");
    EXPECT_TRUE(temporaryFilesIn(temp / "root").empty());
}

TEST(StarsFileStore, AFailingStageLeavesNothingBehind) {
    for (auto failing : {StarsWriteStage::temporaryWrite, StarsWriteStage::publish}) {
        TempDir temp;
        StarsFileStore store(temp / "root");
        const auto note = temp.write("root/n.md", "old");
        // The returned exception comes out of write(). Since replacing is allowed here, the old
        // text survives just because the note isn't touched before publishing succeeds.
        store.injectFailure = [failing](const fs::path&, StarsWriteStage stage) -> std::exception_ptr {
            if (stage != failing) return nullptr;
            return std::make_exception_ptr(StarsImportFailure(StarsImportError::network("injected")));
        };
        auto error = importError([&] { store.write("new", note, true); });
        EXPECT_EQ(error, StarsImportError::network("injected"));
        EXPECT_EQ(readFile(note), "old");
        EXPECT_TRUE(temporaryFilesIn(temp / "root").empty());
    }
}

// A write the file system refuses names the note it was for, never the
// hidden temporary file the user has never seen.
TEST(StarsFileStore, AFailedWriteNamesTheNote) {
    struct Case {
        const char* stage;
        std::string name;
        rlim_t fileSizeLimit;  // RLIM_INFINITY: no limit
    };
    // The first case writes 64 KiB under a limit of 4096 bytes, so the temporary file fails part
    // way. The second has a name of 303 bytes, above the usual limit of 255 for one path
    // component, so the trouble comes when the note is given its name.
    const Case cases[] = {
        {"temporary write past the file size limit", "a--b.md", 4096},
        {"publish under a name the folder refuses", std::string(300, 'n') + ".md", RLIM_INFINITY},
    };
    for (const auto& c : cases) {
        TempDir temp;
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        // Size limits and signal settings belong to the process, so they are changed in a child
        // and the test runner keeps its own. The child reports its error text through the pipe.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipeEnds[0]);
            std::string what = "no failure";
            try {
                StarsFileStore store(temp / "root");
                // Passing the size limit normally kills the process. With the signal ignored the
                // system call fails instead, and the store can report it.
                std::signal(SIGXFSZ, SIG_IGN);
                const struct rlimit limit {c.fileSizeLimit, c.fileSizeLimit};
                if (c.fileSizeLimit != RLIM_INFINITY) ::setrlimit(RLIMIT_FSIZE, &limit);
                store.write(std::string(64 * 1024, 'n'), store.url(c.name), false);
            } catch (const std::exception& error) {
                what = error.what();
            }
            // The child then leaves through _exit, which skips destructors. Otherwise its copy of
            // TempDir could act on the folder the parent still inspects.
            [[maybe_unused]] auto sent = ::write(pipeEnds[1], what.data(), what.size());
            ::_exit(0);
        }
        ::close(pipeEnds[1]);
        std::string what;
        char buffer[512];
        // Reading ends once no write end is open, which is why the parent closed its own copy
        // first.
        for (ssize_t count; (count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) what.append(buffer, count);
        ::close(pipeEnds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_NE(what.find(c.name), std::string::npos) << c.stage << ": " << what;
        EXPECT_EQ(what.find(".zrt-stars-"), std::string::npos) << c.stage << ": " << what;
        EXPECT_TRUE(temporaryFilesIn(temp / "root").empty()) << c.stage;
    }
}

TEST(StarsFileStore, ConflictNamesCountUpThenTakeAUUID) {
    TempDir temp;
    StarsFileStore store(temp / "root");
    for (int i = 1; i <= 4; ++i) temp.write("root/a--b (" + std::to_string(i) + ").md", "");
    EXPECT_EQ(store.firstAvailableConflictURL("a--b.md"), store.root() / "a--b (5).md");
    for (int i = 5; i <= 99; ++i) temp.write("root/a--b (" + std::to_string(i) + ").md", "");
    const auto name = store.firstAvailableConflictURL("a--b.md").filename().string();
    // With 1 to 99 taken, the number gives way to a UUID, whose text form is 36 characters long,
    // between the same brackets.
    EXPECT_EQ(name.size(), std::string("a--b ().md").size() + 36) << name;
    EXPECT_TRUE(name.starts_with("a--b (") && name.ends_with(").md")) << name;
}

TEST(StarsFileStore, SweepRemovesOnlyItsOwnTemporaryFiles) {
    TempDir temp;
    StarsFileStore store(temp / "root");
    // A file is swept when it has both the prefix and the .tmp ending and lies directly in the
    // root. The others each miss one of these.
    temp.write("root/.zrt-stars-1234.tmp", "");
    temp.write("root/.zrt-stars-keep", "");
    temp.write("root/.hidden", "");
    temp.write("root/other.tmp", "");
    temp.write("root/sub/.zrt-stars-5678.tmp", "");
    store.sweepTemporaryFiles();
    EXPECT_FALSE(fs::exists(temp / "root/.zrt-stars-1234.tmp"));
    for (const char* kept : {"root/.zrt-stars-keep", "root/.hidden", "root/other.tmp", "root/sub/.zrt-stars-5678.tmp"}) {
        EXPECT_TRUE(fs::exists(temp / kept)) << kept;
    }
}

// An import that dies while a note is half written (here: killed for passing
// the file size limit) leaves its temporary files; the next run's sweep
// takes them all, and the folder holds only what the user had.
TEST(StarsFileStore, SweepRemovesWhatAWriteThatDiedLeft) {
    TempDir temp;
    const auto note = temp.write("root/a--b.md", "old");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        StarsFileStore store(temp / "root");
        const struct rlimit noCore {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // Ignored signals are inherited across fork, so the default action is set explicitly to
        // make the limit fatal.
        std::signal(SIGXFSZ, SIG_DFL);
        const struct rlimit small {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        // The signal arrives after 4096 bytes and ends the child before the store can clean up. If
        // the write did return, the child would exit normally and the WIFSIGNALED check would
        // catch it.
        store.write(std::string(64 * 1024, 'n'), note, true);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the write was meant to die half way";
    ASSERT_EQ(WTERMSIG(status), SIGXFSZ);

    StarsFileStore store(temp / "root");
    store.sweepTemporaryFiles();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp / "root")) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"a--b.md"});
    EXPECT_EQ(readFile(note), "old");
}

TEST(StarsFileStore, PlainFileNames) {
    // Spaces and brackets must pass, as names from firstAvailableConflictURL contain them. Empty
    // names, dot names and anything with a slash are refused.
    EXPECT_TRUE(StarsFileStore::isPlainFileName("a--b.md"));
    EXPECT_TRUE(StarsFileStore::isPlainFileName("a--b (2).md"));
    for (const char* bad : {"", ".", "..", "../x", "a/b", "/etc/passwd"}) {
        EXPECT_FALSE(StarsFileStore::isPlainFileName(bad)) << bad;
    }
}

TEST(StarsFileStore, RemovalReportsFailure) {
    TempDir temp;
    StarsFileStore store(temp / "root");
    // Removing a note that isn't there is an error, not a silent success.
    EXPECT_THROW(store.remove(store.url("missing.md")), std::system_error);
    const auto note = temp.write("root/n.md", "x");
    store.remove(note);
    EXPECT_FALSE(fs::exists(note));
}

}  // namespace
}  // namespace sorvane::workspace
