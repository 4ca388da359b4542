/*
 * Tests how a toolbar item that was taken out finds its place in a bar that may have been
 * rearranged meanwhile. placementOfItem records its index, whether a flexible space followed it,
 * and its neighbours on either side, nearest first; expandedIdentifiers uses that to insert the
 * item and its spacer. An item that had nothing before it returns to the front, otherwise the
 * neighbours still present decide, and without any the old index does.
 */
#include "document/core/SidebarToolbarItemOrder.h"
#include "document/core/ToolbarItemIdentifiers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane::document {
namespace {

using Ids = std::vector<std::string>;
using Placement = SidebarToolbarItemOrder::Placement;

const std::string kFlex(toolbar_item::flexibleSpace);
const std::string kSpace(toolbar_item::space);
const std::string kToggle(toolbar_item::toggleSidebar);
const std::string kTracking(toolbar_item::sidebarTrackingSeparator);

// The bar as it was (with "SidebarMode"), the bar after the user's changes
// while the item was out, and the bar once it came back.
struct OrderCase {
    const char* name;
    Ids before;
    Ids rearranged;
    Ids expected;
};

class SidebarToolbarItemOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(SidebarToolbarItemOrderTest, PutsTheItemBackAtTheBestMatchingPlace) {
    const auto& c = GetParam();
    const auto at = std::size_t(std::find(c.before.begin(), c.before.end(), "SidebarMode") - c.before.begin());
    // An absent item gives the list's size as its index, which must not reach placementOfItem.
    ASSERT_LT(at, c.before.size());
    const auto placement = SidebarToolbarItemOrder::placementOfItem(c.before, at);
    // The placement holds no identifier of the item; expandedIdentifiers supplies "SidebarMode"
    // itself.
    EXPECT_EQ(SidebarToolbarItemOrder::expandedIdentifiers(c.rearranged, placement), c.expected);
}

// In the second case the nearest follower, kToggle, now stands at index 1, yet the item goes to 0
// because its list of predecessors is empty. With A and D gone, the kSpace left in the bar is not
// taken for a neighbour, and the old index 1 decides. For the shorter bar the old index 3 is cut
// to 1, the bar's length.
INSTANTIATE_TEST_SUITE_P(
    Cases, SidebarToolbarItemOrderTest,
    testing::Values(
        OrderCase{"UnchangedBarGetsItsOrderBack", {"SidebarMode", kFlex, kToggle, kTracking, "Navigation", "Search"},
                  {kToggle, kTracking, "Navigation", "Search"},
                  {"SidebarMode", kFlex, kToggle, kTracking, "Navigation", "Search"}},
        OrderCase{"AnEmptyPrecedingListAlwaysMatches", {"SidebarMode", kFlex, kToggle, "Navigation", "Search"},
                  {"Navigation", kToggle, "Search"}, {"SidebarMode", kFlex, "Navigation", kToggle, "Search"}},
        OrderCase{"GoesBeforeTheFirstFollowerLeft", {"A", "B", "C", "SidebarMode", "D"}, {"A", "C", "D"},
                  {"A", "C", "SidebarMode", "D"}},
        OrderCase{"GoesAfterTheLastNearestPredecessorLeft", {"A", "B", "C", "SidebarMode", "D"}, {"C", "A", "C"},
                  {"C", "A", "C", "SidebarMode"}},
        OrderCase{"SpacesAreNoNeighbours", {"A", "SidebarMode", kSpace, "D"}, {kSpace, "B", "E"},
                  {kSpace, "SidebarMode", "B", "E"}},
        OrderCase{"NoNeighbourLeftGivesTheOldIndex", {"A", "B", "SidebarMode", "C"}, {"X", "Y", "Z"},
                  {"X", "Y", "SidebarMode", "Z"}},
        OrderCase{"AShorterBarGetsItAtTheEnd", {"A", "B", "C", "SidebarMode"}, {"X"}, {"X", "SidebarMode"}},
        OrderCase{"ASpacerComesBackWithIt", {"A", "SidebarMode", kFlex, "B"}, {"B"}, {"SidebarMode", kFlex, "B"}},
        OrderCase{"AnItemAlreadyBackIsNotAddedAgain", {"SidebarMode", "A"}, {"A", "SidebarMode"}, {"A", "SidebarMode"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SidebarToolbarItemPlacementTest, RemembersNeighboursNearestFirstAndAfterTheSpacer) {
    const Ids ids{"A", "B", "SidebarMode", kFlex, "C", "D"};
    // The spacer is recorded as the flag and not as a follower, so the followers begin with C.
    EXPECT_EQ(SidebarToolbarItemOrder::placementOfItem(ids, 2), (Placement{2, true, {"B", "A"}, {"C", "D"}}));
    const Ids last{"A", "SidebarMode"};
    EXPECT_EQ(SidebarToolbarItemOrder::placementOfItem(last, 1), (Placement{1, false, {"A"}, {}}));
    // Without a placement there is nothing to put back, and the list is returned as it is.
    EXPECT_EQ(SidebarToolbarItemOrder::expandedIdentifiers({"A"}, std::nullopt), (Ids{"A"}));
}

}  // namespace
}  // namespace sorvane::document
