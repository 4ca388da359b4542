/*
 * Tests the folder layout of the model store: names, completeness by size, lookup and copying of
 * seed files, and removal confined to a managed folder. Real files, hard links and symbolic links
 * are built in a temporary folder, so path checks are tried against what the file system resolves
 * and not against strings alone. The copy tests need a second file system and use /dev/shm for it,
 * skipping when that is not a tmpfs. Copies run as coroutines on the manual main loop; the other
 * operations are plain calls.
 */
#include "workspace/models/ModelStoreFolders.h"

#include "ModelTestSupport.h"
#include "support/TempDir.h"
#include "workspace/models/ModelStoreError.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/vfs.h>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;
using concurrency::ManualMainLoop;

const std::string revision = "3b1b1768f8f8cf8351c712464f906e86c2b8269e";

// The sizes 4 and 10 are what the tests below write to disk, as "1234" and "0123456789". Neither
// file has a digest, so nothing here can depend on content.
LocalModelDescriptor model(std::string repository = "mlx-community/Qwen3-1.7B-4bit") {
    return {LocalModelRole::textSummary,
            std::move(repository),
            revision,
            "Apache-2.0",
            {{"config.json", 4, std::nullopt}, {"model.bin", 10, std::nullopt}},
            false,
            std::nullopt};
}

// Follows symbolic links and returns 0 when the path cannot be read. Two names with the same
// number on one file system are hard links to one file.
ino_t inodeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class ModelStoreFoldersTest : public ::testing::Test {
protected:
    // A seed folder in the hub cache's layout: snapshot entries link to blobs.
    fs::path seedSnapshot(const fs::path& seedRoot, const std::string& repository = "mlx-community--Qwen3-1.7B-4bit") {
        return seedRoot / ("models--" + repository) / "snapshots" / revision;
    }
    // The blob is written under the fixture's own seed folder whatever root is passed, so the root
    // has to be that folder. Link and blob share one name, which lets a test work out the real
    // path from the file name.
    void seedBlob(const fs::path& seedRoot, const std::string& name, const std::string& bytes) {
        const auto blob = temp.write("seed/models--mlx-community--Qwen3-1.7B-4bit/blobs/" + name, bytes);
        fs::create_directories(seedSnapshot(seedRoot));
        fs::create_symlink(blob, seedSnapshot(seedRoot) / name);
    }

    ManualMainLoop main;
    test::TempDir temp;
};

TEST_F(ModelStoreFoldersTest, folderNamesFollowRepositoryAndRevision) {
    ModelStoreFolders folders(temp.path());
    const auto descriptor = model();
    // The slash between owner and name becomes two dashes, so a repository takes up one folder
    // level. The revision follows after an @, which keeps two revisions of one model apart.
    EXPECT_EQ(modelFolderName(descriptor), "mlx-community--Qwen3-1.7B-4bit@" + revision);
    EXPECT_EQ(folders.installedFolder(descriptor), temp / "zrt-models" / ("mlx-community--Qwen3-1.7B-4bit@" + revision));
    EXPECT_EQ(folders.partFile(descriptor, descriptor.files[1]),
              temp / "zrt-partials" / ("mlx-community--Qwen3-1.7B-4bit@" + revision) / "model.bin.part");
}

TEST_F(ModelStoreFoldersTest, completenessAndBytesOnDiskReadSizesOnly) {
    ModelStoreFolders folders(temp.path());
    const auto descriptor = model();
    EXPECT_FALSE(folders.isCompleteOnDisk(descriptor));
    // A folder that does not exist counts as zero bytes and is not an error.
    EXPECT_EQ(folders.bytesOnDisk(descriptor).total(), 0) << "missing partial folder";
    fs::create_directories(folders.partialFolder(descriptor));
    EXPECT_EQ(folders.bytesOnDisk(descriptor).partial, 0) << "empty partial folder";

    temp.write("zrt-models/" + modelFolderName(descriptor) + "/config.json", "1234");
    temp.write("zrt-models/" + modelFolderName(descriptor) + "/model.bin", "short");
    temp.write("zrt-partials/" + modelFolderName(descriptor) + "/model.bin.part", "abc");
    // Not a file of the model, but it takes up space and is expected in the partial count.
    temp.write("zrt-partials/" + modelFolderName(descriptor) + "/stray", "xy");
    EXPECT_FALSE(folders.isCompleteOnDisk(descriptor)) << "model.bin is short";
    const auto bytes = folders.bytesOnDisk(descriptor);
    // 4 bytes of config.json and the 5 of "short".
    EXPECT_EQ(bytes.installed, 9);
    // 3 bytes of the part file and 2 of the stray one.
    EXPECT_EQ(bytes.partial, 5);

    // Reaching the catalog's 10 bytes is enough to turn the answer to complete, whatever the bytes
    // are.
    temp.write("zrt-models/" + modelFolderName(descriptor) + "/model.bin", "0123456789");
    EXPECT_TRUE(folders.isCompleteOnDisk(descriptor));
    LocalModelDescriptor empty = descriptor;
    empty.files.clear();
    // With no files to look for, none can be missing or have the wrong size, so the model counts
    // as complete.
    EXPECT_TRUE(folders.isCompleteOnDisk(empty));
}

TEST_F(ModelStoreFoldersTest, seedLookupRefusesAnythingOutsideThePlainLayout) {
    const fs::path seedRoot = temp / "seed";
    seedBlob(seedRoot, "config.json", "1234");
    seedBlob(seedRoot, "model.bin", "short");
    // A sibling folder whose name starts with the seed folder's name.
    const auto outside = temp.write("seed-other/config.json", "1234");
    // The target's path begins with the same characters as the seed folder's, ".../seed" against
    // ".../seed-other". A check by string prefix would accept it; one that compares whole path
    // components does not.
    fs::create_symlink(outside, seedSnapshot(seedRoot) / "escape.json");
    fs::create_directories(temp / "seedlink-parent");
    // A seed root that is itself reached through a link has to work. Resolving the file but not
    // the root would make every file under it look as if it lay outside.
    fs::create_directory_symlink(seedRoot, temp / "seedlink-parent/seed");

    struct Case {
        const char* name;
        std::optional<fs::path> seedRoot;
        std::string repository;
        LocalModelFile file;
        bool found;
    };
    // Most refusals change one thing about the first case. "escape.json" has the right size of 4,
    // so its location alone rules it out, and "model.bin" holds 5 bytes where 10 are asked for. A
    // repository needs exactly two pieces, neither of them made of dots.
    const Case cases[] = {
        {"linkedBlobFound", seedRoot, "mlx-community/Qwen3-1.7B-4bit", {"config.json", 4}, true},
        {"seedRootBehindASymlink", temp / "seedlink-parent/seed", "mlx-community/Qwen3-1.7B-4bit", {"config.json", 4}, true},
        {"wrongSize", seedRoot, "mlx-community/Qwen3-1.7B-4bit", {"model.bin", 10}, false},
        {"linkIntoSiblingFolder", seedRoot, "mlx-community/Qwen3-1.7B-4bit", {"escape.json", 4}, false},
        {"slashInName", seedRoot, "mlx-community/Qwen3-1.7B-4bit", {"../config.json", 4}, false},
        {"backslashInName", seedRoot, "mlx-community/Qwen3-1.7B-4bit", {"a\\b", 4}, false},
        {"dotsInName", seedRoot, "mlx-community/Qwen3-1.7B-4bit", {"..", 4}, false},
        {"emptyName", seedRoot, "mlx-community/Qwen3-1.7B-4bit", {"", 4}, false},
        {"onePieceRepository", seedRoot, "Qwen3-1.7B-4bit", {"config.json", 4}, false},
        {"threePieceRepository", seedRoot, "a/mlx-community/Qwen3-1.7B-4bit", {"config.json", 4}, false},
        {"dotPieceRepository", seedRoot, "mlx-community/..", {"config.json", 4}, false},
        {"noSeedRoot", std::nullopt, "mlx-community/Qwen3-1.7B-4bit", {"config.json", 4}, false},
        {"missingFile", seedRoot, "mlx-community/Qwen3-1.7B-4bit", {"vocab.json", 4}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelStoreFolders folders(temp / "store", c.seedRoot);
        const auto found = folders.seedFile(c.file, model(c.repository));
        EXPECT_EQ(found.has_value(), c.found);
        if (found) {
            // The expected path is made canonical as well, since the temporary folder may itself
            // be reached through a link.
            EXPECT_EQ(*found, fs::canonical(temp / "seed/models--mlx-community--Qwen3-1.7B-4bit/blobs" / c.file.name))
                << "the real file, not the link";
        }
    }
}

TEST_F(ModelStoreFoldersTest, seedFilesAreLinkedOnOneFileSystemAndCopiedAcross) {
    const auto seed = temp.write("seed/blob", "0123456789");
    const auto part = temp / "store/zrt-partials/m@r/model.bin.part";
    // The old content is a prefix of the seed, so appending to it would give "01230123456789" and
    // fail the content check.
    temp.write("store/zrt-partials/m@r/model.bin.part", "0123");  // an incomplete earlier download
    auto linked = test::startOn(main, copySeedFile(seed, part));
    ASSERT_TRUE(test::runToEnd(main, linked));
    EXPECT_FALSE(linked->failed());
    EXPECT_EQ(inodeOf(part), inodeOf(seed)) << "a hard link, not a second copy";
    EXPECT_EQ(test::readFile(part), "0123456789");

    struct statfs shm {};
    // A hard link cannot cross file systems, so a seed on another one forces the copy. Without a
    // tmpfs there is nothing to force it with.
    if (::statfs("/dev/shm", &shm) != 0 || shm.f_type != 0x01021994 /* TMPFS_MAGIC */) {
        GTEST_SKIP() << "no tmpfs at /dev/shm for a second file system";
    }
    // The process id keeps test processes that run at the same time from sharing this file.
    const fs::path otherSeed = fs::path("/dev/shm") / ("sorvane-seed-" + std::to_string(::getpid()));
    {
        std::error_code ignored;
        fs::remove(otherSeed, ignored);
        std::FILE* file = std::fopen(otherSeed.c_str(), "w");
        ASSERT_TRUE(file);
        std::fputs("abcdefghij", file);
        std::fclose(file);
    }
    // The part path is still the hard link made above, so the copy also has to deal with a name
    // that is already taken.
    auto copied = test::startOn(main, copySeedFile(otherSeed, part));
    ASSERT_TRUE(test::runToEnd(main, copied));
    EXPECT_FALSE(copied->failed());
    EXPECT_NE(inodeOf(part), inodeOf(otherSeed));
    EXPECT_EQ(test::readFile(part), "abcdefghij");
    // This file lies outside the temporary folder, so it has to be removed by hand.
    fs::remove(otherSeed);
}

// A copy across file systems can take minutes for a large model file; a
// pause or cancel does not wait for it to end.
TEST_F(ModelStoreFoldersTest, aStopEndsASeedCopyAcrossFileSystems) {
    struct statfs shm {};
    if (::statfs("/dev/shm", &shm) != 0 || shm.f_type != 0x01021994 /* TMPFS_MAGIC */) {
        GTEST_SKIP() << "no tmpfs at /dev/shm for a second file system";
    }
    // 4 << 20 is 4,194,304 bytes. The file must be large enough for a stopped copy to end short of
    // its full length.
    constexpr std::size_t seedBytes = 4 << 20;
    const fs::path otherSeed = fs::path("/dev/shm") / ("sorvane-seed-stop-" + std::to_string(::getpid()));
    {
        std::error_code ignored;
        fs::remove(otherSeed, ignored);
        std::FILE* file = std::fopen(otherSeed.c_str(), "w");
        ASSERT_TRUE(file);
        const std::string bytes(seedBytes, 's');
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    const auto part = temp / "store/zrt-partials/m@r/model.bin.part";
    for (const auto intent : {TransferStopSignal::Intent::pause, TransferStopSignal::Intent::cancel}) {
        SCOPED_TRACE(intent == TransferStopSignal::Intent::pause ? "pause" : "cancel");
        auto stop = std::make_shared<TransferStopSignal>();
        // The stop is set before the copy starts, so the outcome does not depend on timing.
        stop->setIntent(intent);
        auto copied = test::startOn(main, copySeedFile(otherSeed, part, stop));
        ASSERT_TRUE(test::runToEnd(main, copied));
        EXPECT_TRUE(copied->cancelled());
        // A full-length part would mean that the stop was noticed after all the work was done.
        EXPECT_LT(test::readFile(part).size(), seedBytes);
    }
    // The earlier signals keep their intent, so the copy that is to finish needs a fresh one. It
    // also starts over whatever the stopped copies left at the part path.
    auto stop = std::make_shared<TransferStopSignal>();
    auto copied = test::startOn(main, copySeedFile(otherSeed, part, stop));
    ASSERT_TRUE(test::runToEnd(main, copied));
    EXPECT_FALSE(copied->failed());
    EXPECT_EQ(test::readFile(part), std::string(seedBytes, 's'));
    struct stat info {};
    ASSERT_EQ(::stat(part.c_str(), &info), 0);
    // The mask drops the file type bits. What remains must let the owner read and write and give
    // nobody else access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    fs::remove(otherSeed);
}

TEST_F(ModelStoreFoldersTest, removalStaysInsideTheManagedFolder) {
    const fs::path managed = temp / "store/zrt-models";
    temp.write("store/zrt-models/m@r/config.json", "x");
    temp.write("elsewhere/keep.txt", "keep");
    // The link sits inside the managed folder but leads out of it, so judging the path by its text
    // would accept it.
    fs::create_directory_symlink(temp / "elsewhere", managed / "linked@r");
    // A second way to the whole store, for the case in which the managed folder is named through a
    // link.
    fs::create_directory_symlink(temp / "store", temp / "storelink");

    struct Case {
        const char* name;
        fs::path target;
        fs::path inside;
        bool refused;
        fs::path gone;  // empty: nothing to check
    };
    // Refusal depends on where a path leads and not on whether it exists: the sibling folder is
    // never created and is still refused, while an absent folder inside is accepted and nothing
    // happens. The last case goes through the linked root for both paths and checks the result at
    // the real location.
    const Case cases[] = {
        {"symlinkLeadingOut", managed / "linked@r", managed, true, {}},
        {"theManagedFolderItself", managed, managed, true, {}},
        {"parentTraversal", managed / "../../elsewhere", managed, true, {}},
        {"siblingWithTheSamePrefix", temp / "store/zrt-models-other", managed, true, {}},
        {"missingTargetInside", managed / "absent@r", managed, false, {}},
        {"modelFolderThroughALinkedRoot", temp / "storelink/zrt-models/m@r", temp / "storelink/zrt-models", false, managed / "m@r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refused) {
            // Caught by hand because the error's value is compared too, which EXPECT_THROW does
            // not do.
            try {
                removeManagedItem(c.target, c.inside);
                ADD_FAILURE() << "not refused";
            } catch (const ModelStoreError& error) {
                EXPECT_EQ(error, ModelStoreError::outsideManagedDirectory(c.target.string())) << "the path as given";
            }
        } else {
            EXPECT_NO_THROW(removeManagedItem(c.target, c.inside));
        }
        if (!c.gone.empty()) EXPECT_FALSE(fs::exists(c.gone));
    }
    // Shows that neither the link nor the parent path led a removal to the files behind it, and
    // that the managed folder survived every case.
    EXPECT_EQ(test::readFile(temp / "elsewhere/keep.txt"), "keep");
    EXPECT_TRUE(fs::is_directory(managed));
}

}  // namespace
}  // namespace sorvane::workspace
