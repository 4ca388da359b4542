/*
 * Checks how window sizes and the split view's state survive in the defaults and what replaces
 * values that cannot be used. A stored window size is taken whole or not at all, while the split
 * view's members are judged one by one. Further cases cover the first-run state, the repair of the
 * sidebar's width and the fitting of the inspector to the window.
 */
#include "document/core/SplitViewState.h"
#include "document/core/WindowSize.h"

#include <gtest/gtest.h>

#include <limits>

namespace sorvane::document {
namespace {

struct StoredSizeCase {
    const char* name;
    nlohmann::json stored;  // null: nothing stored
    WindowSize expected;
};

class RestoredWindowSizeTest : public testing::TestWithParam<StoredSizeCase> {};

TEST_P(RestoredWindowSizeTest, FallsBackUnlessAUsableSizeIsStored) {
    auto defaults = platform::makeInMemoryDefaults();
    if (!GetParam().stored.is_null()) defaults->set(windowFrameKey(kDocumentWindowAutosaveName), GetParam().stored);
    EXPECT_EQ(restoredWindowSize(defaults.get(), kDocumentWindowAutosaveName, kDefaultDocumentWindowSize),
              GetParam().expected);
}

// One bad member rejects both: a width of 900.5 with a good height of 600 gives 1100 by 720, not a
// mix of stored and default values.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoredWindowSizeTest,
    testing::Values(StoredSizeCase{"nothingStored", nullptr, {1100, 720}},
                    StoredSizeCase{"saved", {{"width", 900}, {"height", 600}}, {900, 600}},
                    StoredSizeCase{"zeroWidth", {{"width", 0}, {"height", 600}}, {1100, 720}},
                    StoredSizeCase{"negative", {{"width", -5}, {"height", 600}}, {1100, 720}},
                    StoredSizeCase{"beyondSurfaceLimit", {{"width", 20000}, {"height", 600}}, {1100, 720}},
                    StoredSizeCase{"fraction", {{"width", 900.5}, {"height", 600}}, {1100, 720}},
                    StoredSizeCase{"text", "900x600", {1100, 720}},
                    StoredSizeCase{"missingHeight", {{"width", 900}}, {1100, 720}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowSizeTest, ASavedSizeIsRestoredAndAnUnusableOneIsNotStored) {
    auto defaults = platform::makeInMemoryDefaults();
    saveWindowSize(defaults.get(), "MainWindow", {1300, 800});
    // A width of 10 is unusable, so this save must leave the 1300 by 800 from the line before in
    // place.
    saveWindowSize(defaults.get(), "MainWindow", {10, 800});
    EXPECT_EQ(restoredWindowSize(defaults.get(), "MainWindow", kDefaultDocumentWindowSize), (WindowSize{1300, 800}));
    // Null defaults are allowed and give the fallback size.
    EXPECT_EQ(restoredWindowSize(nullptr, "MainWindow", kDefaultDocumentWindowSize), kDefaultDocumentWindowSize);
}

TEST(SplitViewStateTest, FirstRunCollapsesTheSidebarOncePerUser) {
    auto defaults = platform::makeInMemoryDefaults();
    SplitViewState stored;
    // Differs from the seed width, so the checks can tell a seeded state from the stored one
    // passed through.
    stored.sidebarWidth = 320;
    const auto first = seedInitialSplitViewState(stored, defaults.get());
    EXPECT_TRUE(first.sidebarCollapsed);
    EXPECT_EQ(first.sidebarWidth, kSidebarSeedWidth);
    EXPECT_TRUE(first.inspectorCollapsed);
    // This flag makes the seeding happen once: the next call with the same defaults returns its
    // argument unchanged.
    EXPECT_EQ(defaults->boolValue(kMainSplitViewDidSeedInitialStateKey), true);

    // Later windows follow what was saved.
    EXPECT_EQ(seedInitialSplitViewState(stored, defaults.get()), stored);
}

struct RepairCase {
    const char* name;
    double width;
    bool collapsed;
    double expected;
};

class SidebarRepairTest : public testing::TestWithParam<RepairCase> {};

TEST_P(SidebarRepairTest, AnExpandedSidebarOutsideItsLimitsGoesBackToTheSeedWidth) {
    SplitViewState state;
    state.sidebarWidth = GetParam().width;
    state.sidebarCollapsed = GetParam().collapsed;
    EXPECT_EQ(repairSidebarWidth(state).sidebarWidth, GetParam().expected);
}

// Both limits belong to the allowed range: 230 and 400 stay, while 100 and 500 go back to 230. A
// collapsed sidebar is not checked, so its 500 stays.
INSTANTIATE_TEST_SUITE_P(Cases, SidebarRepairTest,
                         testing::Values(RepairCase{"tooWide", 500, false, 230}, RepairCase{"tooNarrow", 100, false, 230},
                                         RepairCase{"atMinimum", 230, false, 230},
                                         RepairCase{"atMaximum", 400, false, 400},
                                         RepairCase{"inside", 310, false, 310},
                                         RepairCase{"collapsedKeepsItsWidth", 500, true, 500}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SplitViewStateTest, AStoredStateRoundTripsAndBadMembersKeepTheirDefaults) {
    auto defaults = platform::makeInMemoryDefaults();
    SplitViewState state{300, true, 320, false};
    saveSplitViewState(defaults.get(), kMainSplitViewAutosaveName, state);
    EXPECT_EQ(loadSplitViewState(defaults.get(), kMainSplitViewAutosaveName), state);

    // "wide" is no number, so the width falls back to 230, and 1 is no boolean, so the sidebar
    // counts as expanded. The inspector's 280 is still taken, and its missing collapsed member
    // defaults to true.
    defaults->set(splitViewStateKey(kMainSplitViewAutosaveName),
                  {{"sidebarWidth", "wide"}, {"sidebarCollapsed", 1}, {"inspectorWidth", 280}});
    EXPECT_EQ(loadSplitViewState(defaults.get(), kMainSplitViewAutosaveName), (SplitViewState{230, false, 280, true}));
}

TEST(SplitViewStateTest, TheInspectorLeavesTheContentItsMinimumWidth) {
    SplitViewState state{230, false, 500, false};
    // The stored 500 does not fit here, so the inspector gets what the sidebar's 230 and the
    // content's minimum leave over. At 2000 there is room and the 500 stays.
    EXPECT_EQ(fittedInspectorWidth(state, 1100), 1100 - 230 - kContentMinimumWidth);
    EXPECT_EQ(fittedInspectorWidth(state, 2000), 500);
    // Never below its own minimum, even when the window is too narrow.
    EXPECT_EQ(fittedInspectorWidth(state, 600), kInspectorMinimumWidth);
}

}  // namespace
}  // namespace sorvane::document
