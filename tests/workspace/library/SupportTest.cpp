/*
 * Checks the SHA-256 helper against published digests and the box that hands out the open
 * library's folder.
 */
#include "workspace/library/LibraryIdentityBox.h"
#include "workspace/library/Sha256Hex.h"

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

TEST(Sha256HexTest, MatchesKnownDigests)
{
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The explicit length keeps the zero byte in the input.
    EXPECT_EQ(sha256Hex(std::string_view("\0\xff", 2)).size(), 64u);
}

TEST(LibraryIdentityBoxTest, AnswersOnlyForTheOpenLibrary)
{
    LibraryIdentityBox box;
    EXPECT_FALSE(box.rootURL("/notes"));
    // Lookup uses the normalized path, "/notes", while rootURL returns the folder as it was given.
    box.set("/notes/./a/../");
    EXPECT_EQ(box.rootPath(), "/notes");
    EXPECT_EQ(box.rootURL("/notes"), std::filesystem::path("/notes/./a/../"));
    box.set("/other");
    EXPECT_FALSE(box.rootURL("/notes"));
    box.clear();
    EXPECT_FALSE(box.rootURL("/other"));
}

}  // namespace
}  // namespace sorvane::workspace
