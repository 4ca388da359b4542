/*
 * Drives the split of a file URL into a decoded path and an optional decoded fragment from a table
 * of cases, one URL per run. A second test goes the other way: it builds a URL from both parts and
 * splits it again.
 */
#include "document/core/FileURLFragment.h"

#include <gtest/gtest.h>

namespace sorvane::document {
namespace {

struct SplitCase {
    const char* name;
    const char* url;
    // No value here means the whole URL is refused, as for another host, another scheme or a
    // relative reference. A bad or empty fragment is milder: the path is kept and just the
    // fragment is nullopt.
    std::optional<FileURLTarget> expected;
};

class FileURLFragmentTest : public testing::TestWithParam<SplitCase> {};

TEST_P(FileURLFragmentTest, SplitsFileAndDecodedFragment) {
    EXPECT_EQ(fileURLTarget(GetParam().url), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileURLFragmentTest,
    testing::Values(
        SplitCase{"NoFragment", "file:///n/notes.md", FileURLTarget{"/n/notes.md", std::nullopt}},
        SplitCase{"EncodedFragment", "file:///n/notes.md#Section%20Two", FileURLTarget{"/n/notes.md", "Section Two"}},
        SplitCase{"EncodedPath", "file:///n/my%20notes.md#a", FileURLTarget{"/n/my notes.md", "a"}},
        SplitCase{"Utf8Fragment", "file:///n/a.md#%C3%BCber", FileURLTarget{"/n/a.md", "\xC3\xBC" "ber"}},
        SplitCase{"UndecodableFragmentIsNone", "file:///n/a.md#%FF%FE", FileURLTarget{"/n/a.md", std::nullopt}},
        SplitCase{"BrokenEscapeIsNone", "file:///n/a.md#50%", FileURLTarget{"/n/a.md", std::nullopt}},
        SplitCase{"EmptyFragmentIsNone", "file:///n/a.md#", FileURLTarget{"/n/a.md", std::nullopt}},
        SplitCase{"Localhost", "file://localhost/n/a.md", FileURLTarget{"/n/a.md", std::nullopt}},
        SplitCase{"OtherHost", "file://server/n/a.md", std::nullopt},
        SplitCase{"OtherScheme", "https://example.com/a.md#x", std::nullopt},
        SplitCase{"RelativeReference", "notes.md#x", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileURLStringTest, RoundTripsThroughTheSplit) {
    // The # in the path has to be escaped, or the split would end the path at "/n/my notes ".
    const auto url = fileURLString("/n/my notes #1.md", std::string("Section Two/ü"));
    EXPECT_EQ(fileURLTarget(url), (FileURLTarget{"/n/my notes #1.md", "Section Two/ü"}));
}

}  // namespace
}  // namespace sorvane::document
