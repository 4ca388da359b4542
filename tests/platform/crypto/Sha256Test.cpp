/*
 * Checks SHA-256 against known digests along three paths that must agree: one call over a string,
 * a hasher fed in pieces, and a file read from disk. Further tests cover the hex form of a digest
 * and what the file path does with missing files, folders, named pipes and files of several
 * megabytes.
 */
#include "platform/crypto/Sha256.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvane::platform;

namespace {

struct KnownVector {
    const char* name;
    std::string input;
    const char* digest;
};

// The 56 bytes of TwoBlocks fit in one 64-byte block, but the padding byte and the 8-byte length
// no longer do, so a second block is needed.
const KnownVector kVectors[] = {
    {"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"MillionAs", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

class Sha256Vectors : public testing::TestWithParam<KnownVector> {};

}  // namespace

TEST_P(Sha256Vectors, WholeIncrementalAndFileDigestsAgree) {
    const auto& row = GetParam();
    EXPECT_EQ(sha256Hex(row.input), row.digest);

    Sha256 hasher;
    // Uneven pieces cross the 64-byte block boundaries at odd places.
    for (std::size_t at = 0; at < row.input.size();) {
        // Gives pieces of 1, 2, 4, 8, 16, 32 and 64 bytes, then 31 at offset 127, since 127 % 97
        // is 30. The minimum cuts the last piece to what is left.
        std::size_t length = std::min<std::size_t>(1 + at % 97, row.input.size() - at);
        hasher.update(std::string_view(row.input).substr(at, length));
        at += length;
    }
    auto digest = hasher.finish();
    EXPECT_EQ(digest, sha256(row.input));
    EXPECT_EQ(hasher.finish(), sha256("")) << "a finished hasher starts over";

    sorvane::test::TempDir dir;
    auto fromFile = sha256HexOfFile(dir.write("input", row.input));
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile.value(), row.digest);
}

INSTANTIATE_TEST_SUITE_P(Known, Sha256Vectors, testing::ValuesIn(kVectors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HexString, WritesEachByteAsTwoLowerCaseDigits) {
    Sha256Digest digest{};
    // 10 needs a leading zero, as does the untouched byte 2; index 31 covers the end of the
    // digest.
    digest[0] = 10;
    digest[1] = 255;
    digest[31] = 0xA0;
    auto pieces = hexString(digest);
    ASSERT_EQ(pieces.size(), 32u);
    EXPECT_EQ(pieces[0], "0a");
    EXPECT_EQ(pieces[1], "ff");
    EXPECT_EQ(pieces[2], "00");
    EXPECT_EQ(pieces[31], "a0");
}

TEST(Sha256OfFile, ReportsAReadError) {
    sorvane::test::TempDir dir;
    EXPECT_EQ(sha256HexOfFile(dir / "missing").error().kind, FileErrorKind::notFound);
    EXPECT_EQ(sha256HexOfFile(dir.path()).error().kind, FileErrorKind::isADirectory);
}

TEST(Sha256OfFile, ANamedPipeIsRefusedWithoutWaitingForAWriter)
{
    sorvane::test::TempDir dir;
    const auto pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe for reading can block until a writer opens it, so the call runs on its own
    // thread. The future's destructor waits for that thread, which is why a stuck reader must be
    // released before the assertion below can leave the test.
    auto digest = std::async(std::launch::async, [&] { return sha256HexOfFile(pipe); });
    const bool answered = digest.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // A reader still waiting for a writer is let go, so the test can end.
    if (!answered) ::close(::open(pipe.c_str(), O_WRONLY));
    ASSERT_TRUE(answered) << "the digest waited for a writer";
    const auto result = digest.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, FileErrorKind::notARegularFile);
}

TEST(Sha256OfFile, HashesAFileLargerThanOneChunk) {
    sorvane::test::TempDir dir;
    std::string contents((1 << 20) * 2 + 123, '\0');
    // The pattern repeats after 251 bytes, a prime, so it does not line up with power-of-two
    // chunks and a repeated or swapped chunk would change the digest.
    for (std::size_t index = 0; index < contents.size(); ++index) contents[index] = char(index * 31 % 251);
    auto digest = sha256HexOfFile(dir.write("big", contents));
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest.value(), sha256Hex(contents));
}
