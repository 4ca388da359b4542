/*
 * Checks SHA-1 against known digests, for no input, split input and reuse.
 */
#include "platform/crypto/Sha1.h"

#include <gtest/gtest.h>

namespace sorvane::platform {
namespace {

TEST(Sha1Test, knownDigestsAndRestartAfterFinish) {
    Sha1 sha1;
    EXPECT_EQ(sha1.finishHex(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    sha1.update(std::string_view("ab"));
    sha1.update(std::string_view("c"));
    EXPECT_EQ(sha1.finishHex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // No reset call comes between: finishHex itself has to leave a fresh state.
    sha1.update(std::string_view("abc"));
    EXPECT_EQ(sha1.finishHex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

}  // namespace
}  // namespace sorvane::platform
