/*
 * Tests how the SidebarMode toolbar item follows the sidebar. Hiding the sidebar takes the item
 * and its spacer out of the model and leaves a placement there; showing it puts them back from
 * that placement. Item changes in the model and the fixture's showSidebar both lead to sync again,
 * and deferred work runs only when a test drains the manual loop. The stored list is separate from
 * the bar: it keeps the item while the item is out.
 */
#include "document/core/SidebarToolbarSync.h"
#include "document/core/ToolbarItemIdentifiers.h"
#include "platform/concurrency/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane::document {
namespace {

using Ids = std::vector<std::string>;

const std::string kFlex(toolbar_item::flexibleSpace);
const std::string kToggle(toolbar_item::toggleSidebar);
const std::string kTracking(toolbar_item::sidebarTrackingSeparator);

// A window with a sidebar whose showSidebar, like the window's, syncs.
class SidebarToolbarSyncTest : public testing::Test {
protected:
    SidebarToolbarSyncTest() {
        ToolbarModel::Dependencies dependencies;
        dependencies.defaults = defaults;
        dependencies.mainLoop = &main;
        model = std::make_unique<ToolbarModel>(std::move(dependencies));
        SidebarToolbarSync::Port port;
        port.sidebarState = [this] { return sidebar; };
        port.showSidebar = [this](int mode) {
            ++shows;
            sidebar = {true, mode};
            sync->sync();
        };
        port.applySelection = [this](const std::vector<bool>& selection) { shownSelection = selection; };
        // showSidebar uses the sync member, which is set only when this assignment is done; that
        // works because the lambda reads it when called, not when built.
        sync = std::make_unique<SidebarToolbarSync>(*model, main, std::move(port));
        // Hooked up before attach, so a change reported while attaching already reaches the sync.
        model->itemsDidChange = [this] { sync->sync(); };
        model->attach();
        main.runUntilIdle();
    }
    void setSidebarVisible(bool visible) {
        sidebar.visible = visible;
        sync->sync();
        main.runUntilIdle();
    }
    // A key that was never written reads as an empty list.
    Ids stored() const { return defaults->stringArrayValue(kToolbarItemIdentifiersKey).value_or(Ids{}); }

    // Handed to both model and sync, so it is declared before them and outlives them.
    concurrency::ManualMainLoop main;
    std::shared_ptr<platform::UserDefaults> defaults = platform::makeInMemoryDefaults();
    std::unique_ptr<ToolbarModel> model;
    std::unique_ptr<SidebarToolbarSync> sync;
    SidebarToolbarState sidebar{true, 0};
    // Starts with three entries, a length the tests never expect, so a missing applySelection call
    // shows up.
    std::vector<bool> shownSelection{false, false, false};
    int shows = 0;
};

TEST_F(SidebarToolbarSyncTest, HidingTakesTheItemAndSpacerOutAndShowingPutsThemBack) {
    setSidebarVisible(false);
    const auto defaultsList = defaultToolbarItemIdentifiers();
    // The default list begins with the item and its flexible space, and both leave, so what
    // remains starts two further on.
    EXPECT_EQ(model->itemIdentifiers(), Ids(defaultsList.begin() + 2, defaultsList.end()));
    ASSERT_TRUE(model->collapsedSidebarModePlacement);
    EXPECT_EQ(*model->collapsedSidebarModePlacement,
              (SidebarToolbarItemOrder::Placement{0, true, {}, Ids(defaultsList.begin() + 2, defaultsList.end())}));
    // A hidden sidebar has no selected segment, and the selection passed on is empty rather than
    // all false.
    EXPECT_TRUE(shownSelection.empty());
    // The sync's own removals are not the user's: nothing was stored again.
    EXPECT_EQ(stored(), defaultsList);

    setSidebarVisible(true);
    EXPECT_EQ(model->itemIdentifiers(), defaultsList);
    EXPECT_FALSE(model->collapsedSidebarModePlacement);
    EXPECT_EQ(shownSelection, (std::vector<bool>{true, false}));
    EXPECT_EQ(stored(), defaultsList);
}

TEST_F(SidebarToolbarSyncTest, UserChangesWhileHiddenStoreTheItemAtItsRememberedPlace) {
    setSidebarVisible(false);
    // This counts as a user change, so the list is stored, with the hidden item written back at
    // its remembered index 0.
    model->removeItem(model->itemIdentifiers().size() - 1);
    main.runUntilIdle();
    auto expected = defaultToolbarItemIdentifiers();
    expected.pop_back();
    EXPECT_EQ(stored(), expected);

    // Added from the customisation dialog while hidden: the deferred sync
    // takes it out again and remembers where it was put.
    model->insertItem("SidebarMode", 3);
    main.runUntilIdle();
    EXPECT_FALSE(model->contains("SidebarMode"));
    ASSERT_TRUE(model->collapsedSidebarModePlacement);
    // The place chosen while hidden replaces the earlier index 0.
    EXPECT_EQ(model->collapsedSidebarModePlacement->index, 3u);
    setSidebarVisible(true);
    EXPECT_EQ(model->itemIdentifiers()[3], "SidebarMode");
}

TEST_F(SidebarToolbarSyncTest, OneInputEventHandledByTwoActionsChangesTheModeOnce) {
    sync->segmentAction(42u, 1);
    // The same event time as the call above, as when one click reaches both handlers, so this call
    // must not show the sidebar again.
    sync->sidebarModeGroupAction(42u, false, 1, {false, true});
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(sidebar, (SidebarToolbarState{true, 1}));
    // A later event is handled again; no event time never counts as handled.
    sync->segmentAction(43u, 0);
    sync->segmentAction(std::nullopt, 0);
    sync->segmentAction(std::nullopt, 0);
    // One show for event 42, one for 43 and two for the calls without an event time.
    EXPECT_EQ(shows, 4);
}

TEST_F(SidebarToolbarSyncTest, ClickingTheSelectedSegmentKeepsTheModeAndTheSidebar) {
    sidebar = {true, 1};
    // The selection is all false because the click switched the selected segment off; mode 1 is
    // kept, and the sync selects the segment again.
    sync->sidebarModeGroupAction(7u, false, 1, {false, false});
    EXPECT_EQ(sidebar, (SidebarToolbarState{true, 1}));
    EXPECT_EQ(shows, 1);
    main.runUntilIdle();
    EXPECT_EQ(shownSelection, (std::vector<bool>{false, true}));
}

TEST_F(SidebarToolbarSyncTest, AMomentaryGroupShowsTheHiddenSidebarInTheClickedMode) {
    setSidebarVisible(false);
    sync->sidebarModeGroupAction(9u, true, 1, {false, true});
    EXPECT_EQ(sidebar, (SidebarToolbarState{true, 1}));
    // The loop has not been drained: the fixture's showSidebar syncs within the click, and the
    // item is back at once.
    EXPECT_TRUE(model->contains("SidebarMode"));
    // Other segments do nothing.
    sync->sidebarModeGroupAction(10u, true, 2, {});
    // The one show is that of the click on segment 1, so index 2 never got as far as showSidebar.
    EXPECT_EQ(shows, 1);
}

TEST_F(SidebarToolbarSyncTest, AnItemBackAlreadyDropsThePlacement) {
    setSidebarVisible(false);
    // With the flag set the insertion passes for the sync's own, which leaves the item in the bar
    // while its placement is still remembered.
    model->sidebarToolbarSyncInProgress = true;
    model->insertItem("SidebarMode", 5);
    model->sidebarToolbarSyncInProgress = false;
    setSidebarVisible(true);
    EXPECT_EQ(model->itemIdentifiers()[5], "SidebarMode");
    // The sync has to notice the item and drop the placement; inserting from it as well would give
    // two.
    EXPECT_EQ(std::count(model->itemIdentifiers().begin(), model->itemIdentifiers().end(), "SidebarMode"), 1);
    EXPECT_FALSE(model->collapsedSidebarModePlacement);
}

}  // namespace
}  // namespace sorvane::document
