/*
 * Checks how messages and link addresses coming from the preview page are read. Cursor regions
 * arrive as a JSON array of entries, each a kind followed by x, y, width and height, and are
 * clipped to the view. An absent result means that the input was not of the expected form, while
 * an empty list or string is a valid answer, and the tables keep the two apart.
 */
#include "glimpsa/CursorRegions.h"
#include "glimpsa/PreviewAnchors.h"

#include <gtest/gtest.h>

#include <limits>

namespace sorvane::glimpsa {
namespace {

using nlohmann::json;

// Left, top, width and height, so the right edge is at 900 and the bottom edge at 700.
const ViewRect kBounds{0, 0, 900, 700};

struct RegionCase {
    const char* name;
    json body;
    std::optional<std::vector<CursorRegion>> regions;
};

class CursorRegionMessages : public testing::TestWithParam<RegionCase> {};

TEST_P(CursorRegionMessages, Parse)
{
    EXPECT_EQ(parseCursorRegions(GetParam().body, kBounds), GetParam().regions);
}

// Has to stand above the table, because the constants of one source file are initialized in order
// and the rows copy it.
const json kGood = json::array({"pointer", 10, 20, 30, 40});

// A bad entry drops out alone, be it for its length, size, kind or value type, and its neighbours
// stay. In the clipping row x runs from 880 to 930 and is cut at 900, leaving 20; y runs from -10
// to 20 and is cut at 0, leaving 20. The region starting at 900 touches the edge without
// overlapping the view.
INSTANTIATE_TEST_SUITE_P(
    Table, CursorRegionMessages,
    testing::Values(
        RegionCase{"DictionaryIgnored", json{{"pointer", 1}}, std::nullopt},
        RegionCase{"NumberIgnored", json(5), std::nullopt},
        RegionCase{"EmptyArrayClears", json::array(), std::vector<CursorRegion>{}},
        RegionCase{"PointerAndText",
                   json::array({kGood, json::array({"text", 0, 0, 5, 5})}),
                   std::vector<CursorRegion>{{{10, 20, 30, 40}, CursorKind::pointer}, {{0, 0, 5, 5}, CursorKind::text}}},
        RegionCase{"BadEntriesDroppedOthersKept",
                   json::array({json::array({"pointer", 1, 2, 3}), json::array({"pointer", 1, 2, 0, 4}),
                                json::array({"pointer", 1, 2, 3, -1}), json::array({"hand", 1, 2, 3, 4}),
                                json::array({7, 1, 2, 3, 4}), json::array({"text", "1", 2, 3, 4}),
                                json::array({"text", 1, 2, 3, 4, 5}), json("text"), kGood}),
                   std::vector<CursorRegion>{{{10, 20, 30, 40}, CursorKind::pointer}}},
        RegionCase{"ClippedToTheView", json::array({json::array({"text", 880, -10, 50, 30})}),
                   std::vector<CursorRegion>{{{880, 0, 20, 20}, CursorKind::text}}},
        RegionCase{"OutsideTheViewDropped", json::array({json::array({"text", 900, 0, 10, 10})}),
                   std::vector<CursorRegion>{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CursorRegionMessages, NonFiniteCoordinateDropped)
{
    // JSON cannot carry infinity; a page's Infinity arrives as a huge double.
    const json body = json::array({json::array({"pointer", std::numeric_limits<double>::infinity(), 0, 5, 5}),
                                   json::array({"pointer", std::numeric_limits<double>::quiet_NaN(), 0, 5, 5}),
                                   kGood});
    EXPECT_EQ(parseCursorRegions(body, kBounds)->size(), 1u);
}

TEST(CursorRegionMessages, OnlyTheFirst4096EntriesAreRead)
{
    json body = json::array();
    // The remainder keeps x between 0 and 799, so each region lies within the view and the limit
    // alone accounts for the drop from 5000 to 4096.
    for (int i = 0; i < 5000; ++i) body.push_back(json::array({"text", i % 800, 1, 2, 2}));
    EXPECT_EQ(parseCursorRegions(body, kBounds)->size(), 4096u);
    json lateOnly = json::array();
    // These have no area and are dropped, yet they use up the limit: it counts entries read, not
    // regions kept, so the good one at index 4096 is not reached.
    for (int i = 0; i < 4096; ++i) lateOnly.push_back(json::array({"text", 0, 0, 0, 0}));
    lateOnly.push_back(kGood);
    EXPECT_TRUE(parseCursorRegions(lateOnly, kBounds)->empty());
}

// Other JSON types are refused instead of being turned into text, so the number 12 does not become
// "12".
TEST(CodeCopyMessages, OnlyTextIsCopied)
{
    EXPECT_EQ(codeCopyText(json("int x;")), "int x;");
    EXPECT_EQ(codeCopyText(json{{"text", "x"}}), std::nullopt);
    EXPECT_EQ(codeCopyText(json(12)), std::nullopt);
    EXPECT_EQ(codeCopyText(json(nullptr)), std::nullopt);
}

struct FragmentCase {
    const char* name;
    const char* url;
    std::optional<std::string> fragment;
};

class AnchorFragments : public testing::TestWithParam<FragmentCase> {};

TEST_P(AnchorFragments, FromTheLinkAddress)
{
    EXPECT_EQ(anchorFragment(GetParam().url), GetParam().fragment);
}

// An encoded hash sign separates the fragment like a plain one. An invalid escape leaves the
// fragment as written. Addresses other than about:blank give no fragment, which differs from the
// empty one after a bare hash sign.
INSTANTIATE_TEST_SUITE_P(
    Table, AnchorFragments,
    testing::Values(FragmentCase{"Plain", "about:blank#Install-Guide", "Install-Guide"},
                    FragmentCase{"PercentDecoded", "about:blank#Install%20Guide", "Install Guide"},
                    FragmentCase{"EncodedHash", "about:blank%23intro", "intro"},
                    FragmentCase{"Empty", "about:blank#", ""},
                    FragmentCase{"BadEscapeKept", "about:blank#50%zz", "50%zz"},
                    FragmentCase{"WebAddress", "https://example.org/#x", std::nullopt},
                    FragmentCase{"OtherAbout", "about:srcdoc#x", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::glimpsa
