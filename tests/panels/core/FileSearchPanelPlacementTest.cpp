/*
 * Checks where the file search panel is placed, how its stored offset is read back, and the path
 * line shown for a result. Placement starts from the parent window, or from the stored offset to
 * it, and is then limited to the visible area. An unusable stored value gives no offset, which
 * leads back to the default place. The path line turns character ranges of the path into byte
 * ranges of the displayed text.
 */
#include "panels/core/FileSearchBreadcrumb.h"
#include "panels/core/FileSearchPanelPlacement.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <vector>

namespace {

using namespace sorvane::panels;
namespace P = sorvane::panels::FileSearchPanelPlacement;
using nlohmann::json;

TEST(FileSearchPanelPlacement, Frames)
{
    struct Case {
        const char* name;
        P::Size content;
        P::Rect parent;
        P::Rect visible;
        // Counted from the parent's origin: {160, 208} in a parent at {100, 100} gives {260, 308}.
        std::optional<P::Offset> offset;
        P::Rect frame;
    };
    const P::Rect screen{0, 0, 1600, 1000};
    // A margin of 16 is kept to the visible area. By default x is centred, 100 + (1000 - 480) / 2
    // = 360, and y lies 26 percent down the parent, 208 of 800. Near the right edge 1360 is cut to
    // 1600 - 16 - 480 = 1104. With no room the size drops to zero, and the limits then cross: x
    // ends at the right one, 20 - 16 = 4, and y at the top one, 16.
    const Case cases[] = {
        {"CentredAndAQuarterDown", {480, 52}, {100, 100, 1000, 800}, screen, std::nullopt, {360, 308, 480, 52}},
        {"AtTheStoredOffset", {480, 52}, {100, 100, 1000, 800}, screen, P::Offset{160, 208},
         {260, 308, 480, 52}},
        {"PushedLeftNearTheRightEdge", {480, 52}, {1300, 100, 600, 400}, screen, std::nullopt,
         {1104, 204, 480, 52}},
        {"KeptInsideAtTheTopLeft", {480, 52}, {0, 0, 400, 300}, screen, P::Offset{-500, -500},
         {16, 16, 480, 52}},
        {"KeptAboveTheBottom", {480, 200}, {0, 0, 1600, 1000}, screen, P::Offset{0, 990}, {16, 784, 480, 200}},
        {"ShrunkToASmallArea", {480, 160}, {0, 0, 300, 100}, {0, 0, 300, 100}, std::nullopt, {16, 16, 268, 68}},
        {"NoRoomAtAll", {480, 160}, {0, 0, 20, 20}, {0, 0, 20, 20}, std::nullopt, {4, 16, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(P::panelFrame(c.content, c.parent, c.visible, c.offset), c.frame) << c.name;
    }
}

TEST(FileSearchPanelPlacement, StoredOffsets)
{
    struct Case {
        const char* name;
        std::optional<json> stored;
        std::optional<P::Offset> offset;
    };
    // A json number can hold infinity or NaN, so checking the type is not enough; one such value
    // rejects the pair.
    const Case cases[] = {
        {"Missing", std::nullopt, std::nullopt},
        {"TwoNumbers", json::array({-100, 12.5}), P::Offset{-100, 12.5}},
        {"ThreeNumbers", json::array({1, 2, 3}), std::nullopt},
        {"TwoStrings", json::array({"1", "2"}), std::nullopt},
        {"NotAnArray", json::object({{"dx", 1}, {"dy", 2}}), std::nullopt},
        {"Infinite", json::array({std::numeric_limits<double>::infinity(), 0}), std::nullopt},
        {"NotANumber", json::array({0, std::numeric_limits<double>::quiet_NaN()}), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(P::parentOffset(c.stored), c.offset) << c.name;
    // Writing and reading must agree, or a moved panel would not return to its place.
    EXPECT_EQ(P::parentOffset(P::storedOffset({-100, 40})), (P::Offset{-100, 40}));
}

TEST(FileSearchBreadcrumb, PathLines)
{
    using R = FileSearchMatcher::CharacterRange;
    using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
    struct Case {
        const char* name;
        std::string relativePath;
        std::optional<std::filesystem::path> root;
        // When empty, the line shows the folders alone; otherwise it ends with the file name,
        // which may hold a match.
        std::vector<R> pathRanges;
        FileSearchBreadcrumb line;
    };
    const std::string sep = " \u203A ";  // three bytes plus two spaces
    // "Docs" and a separator take 4 + 5 = 9 bytes, so "notes/" at {0, 6} becomes {9, 19}: the
    // matched slash covers the whole separator. "june" starts at 9 + 10 + 4 + 5 = 28. A leading
    // slash is not displayed, so {0, 2} of "/a.md" shrinks to {0, 1}.
    const Case cases[] = {
        {"FoldersOfANameMatch", "notes/2024/june.md", "/home/me/Docs", {},
         {"Docs" + sep + "notes" + sep + "2024", {}, "/home/me/Docs/notes/2024/june.md"}},
        {"WholePathOfAPathMatch", "notes/2024/june.md", "/home/me/Docs", {{0, 6}, {11, 15}},
         {"Docs" + sep + "notes" + sep + "2024" + sep + "june.md",
          Ranges{{9, 9 + 5 + 5}, {9 + 10 + 4 + 5, 9 + 10 + 4 + 5 + 4}},
          "/home/me/Docs/notes/2024/june.md"}},
        {"TopOfTheProject", "a.md", "/home/me/Docs", {}, {"Docs", {}, "/home/me/Docs/a.md"}},
        {"RecentDocument", "/home/me/a.md", std::nullopt, {}, {"home" + sep + "me", {}, "/home/me/a.md"}},
        {"RecentAtTheTop", "/a.md", std::nullopt, {}, {"/", {}, "/a.md"}},
        {"LeadingSlashMatched", "/a.md", std::nullopt, {{0, 2}}, {"a.md", Ranges{{0, 1}}, "/a.md"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makeFileSearchBreadcrumb(c.relativePath, c.root, c.pathRanges), c.line) << c.name;
    }
}

}  // namespace
