/*
 * Checks how keys move through the hit list and open a hit. handleWorkspaceSearchKey gets the
 * state, the key, whether Ctrl is held and where the focus is, and returns whether it took the
 * key; its effects are then read from the state. The fixture starts on the search route with three
 * hits outside the sample, and each test changes the selection, the route or the sample flag from
 * there.
 */
#include "WorkspaceStateHarness.h"
#include "workspace/ui/window/core/WorkspaceSearchKeys.h"

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

using Key = WorkspaceSearchKey;
using Focus = WorkspaceKeyFocus;

// The hits go straight into the state without a search being run, so only their ids and their
// order count.
class WorkspaceSearchKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness.start();
        state().usingSample.set(false);
        state().route.set(WorkspaceRoute::search);
        std::vector<SearchHitDisplay> hits;
        for (const char* id : {"a.md", "b.md", "c.md"}) hits.push_back(SearchHitDisplay{.id = id});
        state().searchHits.set(hits);
    }
    WorkspaceState& state() { return *harness.state; }

    test::WorkspaceStateHarness harness;
};

TEST_F(WorkspaceSearchKeysTest, ArrowsStepThroughTheHitsAndStopAtTheEnds)
{
    struct Case {
        const char* name;
        std::string selected;
        Key key;
        bool command;
        Focus focus;
        bool handled;
        std::string after;
    };
    // An id that is not in the list counts as the first hit: from "zz", down goes from index 0 to
    // 1 and selects b.md, while up stays at 0 and selects a.md. At either end the key is taken
    // although nothing moves.
    const std::vector<Case> cases = {
        {"up on the first stays", "a.md", Key::up, false, Focus::elsewhere, true, "a.md"},
        {"down on the last stays", "c.md", Key::down, false, Focus::elsewhere, true, "c.md"},
        {"down steps", "a.md", Key::down, false, Focus::elsewhere, true, "b.md"},
        {"unknown id, up: first", "zz", Key::up, false, Focus::elsewhere, true, "a.md"},
        {"unknown id, down: second", "zz", Key::down, false, Focus::elsewhere, true, "b.md"},
        {"a text being edited keeps its keys", "a.md", Key::down, false, Focus::textEditor, false, "a.md"},
        {"Ctrl held reaches the menu", "a.md", Key::down, true, Focus::elsewhere, false, "a.md"},
        {"other keys pass", "a.md", Key::other, false, Focus::elsewhere, false, "a.md"},
        {"the search field lets arrows through", "a.md", Key::down, false, Focus::searchField, true, "b.md"},
        {"the search field keeps Return", "a.md", Key::enter, false, Focus::searchField, false, "a.md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one state, so each has to set its own starting selection.
        state().selectedID.set(c.selected);
        EXPECT_EQ(handleWorkspaceSearchKey(state(), c.key, c.command, c.focus), c.handled);
        EXPECT_EQ(state().selectedID.get(), c.after);
    }
}

TEST_F(WorkspaceSearchKeysTest, OnlySearchLikeRoutesAndNonEmptyListsTakeKeys)
{
    state().selectedID.set("a.md");
    // The hits stay in place while the route changes, so the refusal in the reader comes from the
    // route alone. The last check keeps the accepted stars route and empties the list instead.
    state().route.set(WorkspaceRoute::reader);
    EXPECT_FALSE(handleWorkspaceSearchKey(state(), Key::down, false, Focus::elsewhere));
    state().route.set(WorkspaceRoute::stars);
    EXPECT_TRUE(handleWorkspaceSearchKey(state(), Key::down, false, Focus::elsewhere));
    state().searchHits.set({});
    EXPECT_FALSE(handleWorkspaceSearchKey(state(), Key::down, false, Focus::elsewhere));
}

TEST_F(WorkspaceSearchKeysTest, ReturnOpensTheSelectedHit)
{
    state().selectedID.set("b.md");
    EXPECT_TRUE(handleWorkspaceSearchKey(state(), Key::enter, false, Focus::elsewhere));
    EXPECT_EQ(state().pendingVideoFileID, "b.md");
    // No hit is selected: the key is still taken.
    state().pendingVideoFileID.reset();
    // The id left by the first Return was cleared before this, or the final check would find b.md
    // whatever this key press did.
    state().selectedID.set("zz");
    EXPECT_TRUE(handleWorkspaceSearchKey(state(), Key::enter, false, Focus::elsewhere));
    EXPECT_FALSE(state().pendingVideoFileID.has_value());
}

TEST_F(WorkspaceSearchKeysTest, SampleStarsShowTheEntryAsANoticeAndSampleSearchOpensTheReader)
{
    state().usingSample.set(true);
    state().showStars();
    // The expected ids are read from the state's own visible list, in the order the keys step
    // through it, instead of being written down here.
    const auto stars = state().visibleDocuments();
    ASSERT_GE(stars.size(), 2u);
    state().selectedID.set(stars.front().id);
    EXPECT_TRUE(handleWorkspaceSearchKey(state(), Key::down, false, Focus::elsewhere));
    EXPECT_EQ(state().selectedID.get(), stars[1].id);
    EXPECT_TRUE(handleWorkspaceSearchKey(state(), Key::enter, false, Focus::elsewhere));
    // In the sample, Return on a star only sets a notice made of title and excerpt; the route
    // stays where it was.
    EXPECT_EQ(state().notice.get(), stars[1].title + "\n" + stars[1].excerpt);
    EXPECT_EQ(state().route.get(), WorkspaceRoute::stars);

    state().route.set(WorkspaceRoute::search);
    state().beginSearch(std::string());
    const auto found = state().visibleDocuments();
    ASSERT_GE(found.size(), 2u);
    // Down must reach found[1], so the step counts from the first result, whatever the stars part
    // left selected.
    EXPECT_TRUE(handleWorkspaceSearchKey(state(), Key::down, false, Focus::searchField));
    EXPECT_TRUE(handleWorkspaceSearchKey(state(), Key::enter, false, Focus::elsewhere));
    EXPECT_EQ(state().route.get(), WorkspaceRoute::reader);
    EXPECT_EQ(state().selectedID.get(), found[1].id);
}

}  // namespace
}  // namespace sorvane::workspace
