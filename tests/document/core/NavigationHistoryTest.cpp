/*
 * Drives a NavigationHistory through switches of document and compares its two lists and the
 * position that comes back. Normal navigation puts the document being left on the back list and
 * empties the forward list. Back and forward take the top entry of their list, provided it names
 * the target, and push the left document on the other list. Paths that differ only in dot segments
 * count as the same document.
 */
#include "document/core/NavigationHistory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sorvane::document {
namespace {

// One switch of a window: from what it shows, scrolled to `leftAt`, to `to`.
struct Step {
    std::string to;
    NavigationIntent intent = NavigationIntent::normal;
    double leftAt = 0;
};

struct HistoryCase {
    const char* name;
    std::optional<std::string> start;
    std::vector<Step> steps;
    // Oldest first: the last element is the one a back step takes.
    std::vector<HistoryEntry> back;
    std::vector<HistoryEntry> forward;
    /// What the last step restores.
    std::optional<double> restored;
};

class NavigationHistoryTest : public testing::TestWithParam<HistoryCase> {};

TEST_P(NavigationHistoryTest, RecordsLeftDocumentsAndRestoresTheirPositions) {
    const auto& c = GetParam();
    NavigationHistory history;
    std::optional<std::filesystem::path> shown;
    if (c.start) shown = *c.start;
    std::optional<double> restored;
    for (const auto& step : c.steps) {
        restored = history.recordNavigation(shown, step.leftAt, step.to, step.intent);
        // The history is told on each call which document is being left, so the arrival of this
        // step has to be carried over to the next.
        shown = step.to;
    }
    EXPECT_EQ(history.backHistory(), c.back);
    EXPECT_EQ(history.forwardHistory(), c.forward);
    EXPECT_EQ(restored, c.restored);
}

using enum NavigationIntent;

// In the first case, leaving a at 10 and b at 250 makes the back list a, b; going back to b takes
// that entry off, returns 250 and pushes c at 40 on the forward list. In the stale case the top of
// the back list is b, not the requested a, so nothing is restored and c, left at 30, is not
// recorded either.
INSTANTIATE_TEST_SUITE_P(
    Cases, NavigationHistoryTest,
    testing::Values(
        HistoryCase{"BackShowsBAtItsSavedOffset", "/n/a.md",
                    {{"/n/b.md", normal, 10}, {"/n/c.md", normal, 250}, {"/n/b.md", back, 40}},
                    {{"/n/a.md", 10}}, {{"/n/c.md", 40}}, 250},
        HistoryCase{"ForwardRestoresC", "/n/a.md",
                    {{"/n/b.md", normal, 10}, {"/n/c.md", normal, 250}, {"/n/b.md", back, 40}, {"/n/c.md", forward, 90}},
                    {{"/n/a.md", 10}, {"/n/b.md", 90}}, {}, 40},
        HistoryCase{"NormalNavigationAfterBackEmptiesForward", "/n/a.md",
                    {{"/n/b.md", normal, 10}, {"/n/a.md", back, 20}, {"/n/d.md", normal, 30}},
                    {{"/n/a.md", 30}}, {}, std::nullopt},
        HistoryCase{"DotSegmentsNameTheSameDocument", "/n/a.md",
                    {{"/n/b.md", normal, 10}, {"/n/./x/../a.md", back, 20}},
                    {}, {{"/n/b.md", 20}}, 10},
        HistoryCase{"EntriesAreStandardized", "/n/a.md",
                    {{"/n/b.md", normal, 10}, {"/n/./a.md", normal, 0}, {"/n/x/../b.md", normal, 70}},
                    {{"/n/a.md", 10}, {"/n/b.md", 0}, {"/n/a.md", 70}}, {}, std::nullopt},
        HistoryCase{"AnEmptyWindowRecordsNothing", std::nullopt, {{"/n/a.md", normal, 0}}, {}, {}, std::nullopt},
        HistoryCase{"AStaleBackTargetChangesNeitherList", "/n/a.md",
                    {{"/n/b.md", normal, 10}, {"/n/c.md", normal, 20}, {"/n/a.md", back, 30}},
                    {{"/n/a.md", 10}, {"/n/b.md", 20}}, {}, std::nullopt},
        HistoryCase{"ForwardWithAnEmptyListChangesNothing", "/n/a.md", {{"/n/b.md", forward, 5}}, {}, {},
                    std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the top entry is merged: b goes from 20 to 80 in place, while a, lower down, keeps its 10
// and is appended again with 5.
TEST(NavigationHistoryPushTest, ASameDocumentOnTopTakesTheNewPosition) {
    std::vector<HistoryEntry> list{{"/n/a.md", 10}, {"/n/b.md", 20}};
    NavigationHistory::pushHistoryEntry({"/n/b.md", 80}, list);
    NavigationHistory::pushHistoryEntry({"/n/a.md", 5}, list);
    EXPECT_EQ(list, (std::vector<HistoryEntry>{{"/n/a.md", 10}, {"/n/b.md", 80}, {"/n/a.md", 5}}));
}

TEST(NavigationHistoryRenameTest, EntriesOfTheOldPathNameTheNewOne) {
    NavigationHistory history;
    // These steps end with a at 10 on the back list and c at 30 on the forward list; b, left at
    // 20, is taken off again by the back step.
    history.recordNavigation(std::filesystem::path("/n/a.md"), 10, "/n/b.md", NavigationIntent::normal);
    history.recordNavigation(std::filesystem::path("/n/b.md"), 20, "/n/c.md", NavigationIntent::normal);
    history.recordNavigation(std::filesystem::path("/n/c.md"), 30, "/n/b.md", NavigationIntent::back);

    // The old path matches with its dot segments resolved, and both lists are searched: this call
    // changes the back entry, the next one the forward entry. The positions stay.
    history.followRename("/n/x/../a.md", "/n/renamed.md");
    history.followRename("/n/c.md", "/m/c.md");

    EXPECT_EQ(history.backHistory(), (std::vector<HistoryEntry>{{"/n/renamed.md", 10}}));
    EXPECT_EQ(history.forwardHistory(), (std::vector<HistoryEntry>{{"/m/c.md", 30}}));
    // Going back now finds the file under its new name.
    EXPECT_EQ(history.recordNavigation(std::filesystem::path("/n/b.md"), 0, "/n/renamed.md", NavigationIntent::back),
              10);
}

}  // namespace
}  // namespace sorvane::document
