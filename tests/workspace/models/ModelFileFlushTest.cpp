// Flushing a model file of hundreds of megabytes can take seconds on a slow
// disk; the window must not wait for it. This executable stands in for the C
// library's fsync (the models library is linked in statically, so its calls
// bind here) to see on which thread each flush runs.
#include "workspace/models/ModelFileDigest.h"

#include "ModelTestSupport.h"
#include "platform/crypto/Sha256.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::mutex flushesLock;
std::vector<std::thread::id> flushThreads;

}  // namespace

extern "C" int fsync(int fd) {
    {
        std::lock_guard lock(flushesLock);
        flushThreads.push_back(std::this_thread::get_id());
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace sorvane::workspace {
namespace {

TEST(ModelFileFlushTest, aVerifiedFileIsFlushedAndMovedAwayFromTheMainThread) {
    concurrency::ManualMainLoop main;
    test::TempDir folder;
    const std::string bytes(3 << 20, 'm');
    const auto part = folder.write("partials/model.bin.part", bytes);
    const auto finalPath = folder / "models/model.bin";
    {
        std::lock_guard lock(flushesLock);
        flushThreads.clear();
    }
    auto ended = test::startOn(main, verifyAndMoveIntoPlace(part, finalPath, {"model.bin", 3 << 20, std::nullopt},
                                                            {ExpectedDigest::Kind::sha256, platform::sha256Hex(bytes)}));
    ASSERT_TRUE(test::runToEnd(main, ended));
    EXPECT_FALSE(ended->failed());
    EXPECT_EQ(test::readFile(finalPath), bytes);

    std::lock_guard lock(flushesLock);
    EXPECT_FALSE(flushThreads.empty()) << "the file is flushed before it counts as installed";
    // The test's thread runs the main loop.
    for (const auto& thread : flushThreads) EXPECT_NE(thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace sorvane::workspace
