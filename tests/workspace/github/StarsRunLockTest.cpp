/*
 * Checks that StarsRunLock admits one holder at a time for an output folder, both inside this
 * process and against another process holding the lock file. The lock lives as long as its object,
 * so the tests open and close blocks to take and free it. Output paths are reduced to a scope,
 * whose hash names the file in the lock folder.
 */
#include "workspace/github/StarsImportError.h"
#include "workspace/github/StarsRunLock.h"

#include "platform/crypto/Sha256.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;
using sorvane::test::TempDir;

// Nothing returned means the lock was taken and already released at the end of the try block.
// Other exception types pass through and fail the test.
std::optional<StarsImportError> lockError(const fs::path& output, const fs::path& locks) {
    try {
        StarsRunLock lock(output, locks);
    } catch (const StarsImportFailure& failure) {
        return failure.error();
    }
    return std::nullopt;
}

TEST(StarsRunLock, SecondHolderInThisProcessIsRefusedUntilTheFirstGoes) {
    TempDir temp;
    fs::create_directories(temp / "Out");
    fs::create_symlink(temp / "Out", temp / "link");
    {
        StarsRunLock first(temp / "Out", temp / "locks");
        EXPECT_EQ(lockError(temp / "Out", temp / "locks"), StarsImportError::alreadyRunning());
        EXPECT_EQ(lockError(temp / "OUT", temp / "locks"), StarsImportError::alreadyRunning());
        // This lock folder differs, so there is no shared file to collide on; the refusal has to
        // come from what the process itself remembers about held scopes.
        EXPECT_EQ(lockError(temp / "link", temp / "other-locks"), StarsImportError::alreadyRunning());
        EXPECT_EQ(lockError(temp / "elsewhere", temp / "locks"), std::nullopt);
    }
    EXPECT_EQ(lockError(temp / "Out", temp / "locks"), std::nullopt);
}

TEST(StarsRunLock, LockFileIsNamedByTheLowerCasedScopeAndStays) {
    TempDir temp;
    fs::create_directories(temp / "Out");
    const auto scope = StarsRunLock::scopeOf(temp / "Out");
    EXPECT_EQ(scope, StarsRunLock::scopeOf(temp / "out"));
    // Lower-casing must reach past ASCII letters.
    EXPECT_EQ(StarsRunLock::scopeOf(temp / "ÄÖ"), StarsRunLock::scopeOf(temp / "äö"));
    std::string digits;
    for (const auto& byte : platform::hexString(platform::sha256(scope))) digits += byte;
    const auto file = temp / "locks" / ("stars-" + digits + ".lock");
    EXPECT_EQ(StarsRunLock::lockFileURL(temp / "Out", temp / "locks"), file);

    { StarsRunLock lock(temp / "Out", temp / "locks"); }
    // The file outlives the lock, empty and open to its owner alone, and its mere presence does
    // not block a new holder.
    struct stat info{};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(lockError(temp / "Out", temp / "locks"), std::nullopt);
}

TEST(StarsRunLock, HolderInAnotherProcessIsRefused) {
    TempDir temp;
    const auto file = StarsRunLock::lockFileURL(temp / "out", temp / "locks");
    fs::create_directories(temp / "locks");
    // flock(1) holds the file until its stdin closes.
    int feed[2];
    ASSERT_EQ(::pipe(feed), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(feed[0], 0);
        ::dup2(ready[1], 1);
        ::close(feed[1]);
        ::close(ready[0]);
        ::execl("/usr/bin/flock", "flock", "-n", file.c_str(), "/bin/sh", "-c", "echo held; cat >/dev/null", nullptr);
        ::_exit(127);
    }
    ::close(feed[0]);
    ::close(ready[1]);
    // The word arrives only once the lock is held. Should flock fail or not start, the pipe closes
    // and read gives 0 instead of 4. The fifth byte stays zero to end the string.
    char word[5] = {};
    ASSERT_EQ(::read(ready[0], word, 4), 4);
    EXPECT_STREQ(word, "held");

    EXPECT_EQ(lockError(temp / "out", temp / "locks"), StarsImportError::alreadyRunning());

    ::close(feed[1]);
    // Wait for the child to end before trying again: closing the pipe only tells cat to stop, and
    // the lock may still be held for a moment.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    EXPECT_EQ(lockError(temp / "out", temp / "locks"), std::nullopt);
}

TEST(StarsRunLock, DescriptorIsNotInheritedByChildren) {
    TempDir temp;
    StarsRunLock lock(temp / "out", temp / "locks");
    const auto file = StarsRunLock::lockFileURL(temp / "out", temp / "locks");
    // A child started while the lock is held must not keep it.
    // popen keeps every descriptor that lacks close-on-exec.
    FILE* listing = ::popen("ls -l /proc/self/fd/", "r");
    ASSERT_TRUE(listing);
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, listing)) out.append(buffer, n);
    ::pclose(listing);
    // Proves the listing has entries, so the missing lock file name below means something.
    EXPECT_NE(out.find("->"), std::string::npos) << out;
    EXPECT_EQ(out.find(file.filename().string()), std::string::npos) << out;
}

TEST(StarsRunLock, UnusableLockFolderIsReportedAndLeavesTheScopeFree) {
    TempDir temp;
    temp.write("locks", "a file");
    auto error = lockError(temp / "out", temp / "locks");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, StarsImportError::Kind::outputDirectoryInvalid);
    EXPECT_TRUE(error->text.starts_with("无法创建导入锁目录：")) << error->text;
    // Same output folder, usable lock folder: the failed attempt must not leave its scope marked
    // as held.
    EXPECT_EQ(lockError(temp / "out", temp / "locks2"), std::nullopt);
}

}  // namespace
}  // namespace sorvane::workspace
