/*
 * Checks the sidebar tree from building to clicking. buildSidebarRoots turns the state into nodes,
 * visibleSidebarRows flattens them under a set of expanded ids, and the selection and height
 * functions read rows or nodes together with the state. Nodes do not follow later changes, so a
 * test that changes the library or the stars flag builds them again. Expansion is kept outside the
 * nodes, as ids, and a click reports the expansion it wants through a callback.
 */
#include "WorkspaceStateHarness.h"
#include "workspace/ui/window/core/WorkspaceSidebarTree.h"

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

std::vector<std::string> titles(const SidebarNodes& nodes)
{
    std::vector<std::string> result;
    for (const auto& node : nodes) result.push_back(node->title);
    return result;
}

// Copies the ids out, so the result may outlive the nodes behind the pointers. Tests rely on this
// when they pass in rows of roots built within the same expression.
std::vector<std::string> ids(const std::vector<const SidebarNode*>& nodes)
{
    std::vector<std::string> result;
    for (const auto* node : nodes) result.push_back(node->id);
    return result;
}

// Searches depth first, a node before its children. The result points into `nodes` and is valid
// only as long as they are; it is null when no node has the id.
const SidebarNode* find(const SidebarNodes& nodes, const std::string& id)
{
    for (const auto& node : nodes) {
        if (node->id == id) return node.get();
        if (const auto* found = find(node->children, id)) return found;
    }
    return nullptr;
}

class WorkspaceSidebarTreeTest : public ::testing::Test {
protected:
    void SetUp() override { harness.start(); }
    WorkspaceState& state() { return *harness.state; }
    // Turns the sample off as well, since the tree is otherwise built from the sample documents.
    // Roots built before this call keep showing the old library.
    void showLibrary(const std::vector<std::string>& files)
    {
        state().libraryTree.set(std::make_shared<LibrarySnapshot>(test::snapshotOf("/lib", files)));
        state().usingSample.set(false);
    }

    test::WorkspaceStateHarness harness;
};

TEST_F(WorkspaceSidebarTreeTest, SampleTreeWithAndWithoutStars)
{
    auto roots = buildSidebarRoots(state());
    EXPECT_EQ(titles(roots), (std::vector<std::string>{"Agent", "内容与营销"}));
    // This folder is not a root but sits one level down, which is the 1 in the row count 2 + 1 + 6
    // below; the 6 are its documents.
    const SidebarNode* reference = find(roots, "sample:reference");
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(reference->children.size(), 6u);
    EXPECT_EQ(reference->children.front()->id, "sample:" + WorkspaceDocument::samples().front().id);
    EXPECT_EQ(reference->children.front()->document, WorkspaceDocument::samples().front());
    // The two sample folders start expanded: the documents show at once.
    EXPECT_EQ(visibleSidebarRows(roots, initialSidebarExpandedIDs()).size(), 2u + 1u + 6u);

    state().starsImported.set(true);
    roots = buildSidebarRoots(state());
    EXPECT_EQ(titles(roots), (std::vector<std::string>{"GitHub Stars", "Agent", "内容与营销"}));
    EXPECT_EQ(roots.front()->symbol, "star");
    EXPECT_TRUE(sidebarRowSelectable(*roots.front()));
    EXPECT_FALSE(sidebarRowSelectable(*roots[1]));
    // In the sample the stars row navigates: the click has to change the route and must not reach
    // the expansion callback.
    performSidebarClick(state(), *roots.front(), false, [](bool) { FAIL() << "the stars row is no folder here"; });
    EXPECT_EQ(state().route.get(), WorkspaceRoute::stars);
}

TEST_F(WorkspaceSidebarTreeTest, RealLibraryPutsTheCollectionsGroupFirstAsALeafWithoutCollections)
{
    // With neither sample nor library there are no rows at all, not even the collections group.
    state().libraryTree.set(nullptr);
    state().usingSample.set(false);
    EXPECT_TRUE(buildSidebarRoots(state()).empty());

    // The state starts with collections of its own, which the next test relies on, so an empty
    // organisation is set to get a group without children.
    state().organization.set(LibraryOrganization{});
    showLibrary({"notes/a.md", "b.png", "c.mp4"});
    const auto roots = buildSidebarRoots(state());
    ASSERT_EQ(roots.size(), 4u);
    EXPECT_TRUE(roots[0]->isCollectionGroup);
    EXPECT_EQ(roots[0]->title, "智能集合");
    EXPECT_TRUE(roots[0]->children.empty());
    EXPECT_EQ(roots[1]->title, "notes");
    EXPECT_EQ(roots[1]->count, "1");
    EXPECT_EQ(roots[2]->symbol, "photo");
    EXPECT_EQ(roots[3]->symbol, "play.rectangle");

    // Without a current library session the group only expands.
    std::optional<bool> expanded;
    performSidebarClick(state(), *roots[0], false, [&](bool expand) { expanded = expand; });
    EXPECT_EQ(expanded, true);
    EXPECT_NE(state().route.get(), WorkspaceRoute::collections);
}

TEST_F(WorkspaceSidebarTreeTest, CollectionRowsFollowTheOrganisation)
{
    showLibrary({"a.md"});
    const auto roots = buildSidebarRoots(state());
    const auto& collections = state().organization.get().collections;
    // Compared with ASSERT because the checks below index both lists.
    ASSERT_EQ(roots[0]->children.size(), collections.size());
    ASSERT_FALSE(collections.empty());
    EXPECT_EQ(roots[0]->children[0]->collectionID, collections[0].id);
    // A file path cannot contain a NUL byte, so this prefix keeps a collection's id apart from
    // those of folders and files, which are their relative paths. It is built with a count because
    // a plain literal converted to a string would end at the NUL.
    EXPECT_EQ(roots[0]->children[0]->id, std::string(1, '\0') + "collection:" + collections[0].id);
}

TEST_F(WorkspaceSidebarTreeTest, AStarsFolderAtAnyDepthGetsTheStarButOnlyToggles)
{
    showLibrary({"GitHub Stars/x.md", "deep/er/GitHub Stars/y.md"});
    const auto roots = buildSidebarRoots(state());
    // The folder's name decides, not its depth. The star makes the row selectable, yet unlike the
    // sample's stars row it does not lead to the stars route.
    for (const char* id : {"GitHub Stars", "deep/er/GitHub Stars"}) {
        SCOPED_TRACE(id);
        const SidebarNode* folder = find(roots, id);
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(folder->symbol, "star");
        EXPECT_TRUE(sidebarRowSelectable(*folder));
        std::optional<bool> expanded;
        // The third argument is the row's present expansion: it is true here, so the click asks
        // for false, while the collections group above passes false and is asked to expand.
        performSidebarClick(state(), *folder, true, [&](bool expand) { expanded = expand; });
        EXPECT_EQ(expanded, false);
        EXPECT_NE(state().route.get(), WorkspaceRoute::stars);
    }
    EXPECT_EQ(find(roots, "deep")->symbol, "folder");
    EXPECT_FALSE(sidebarRowSelectable(*find(roots, "deep")));
}

TEST_F(WorkspaceSidebarTreeTest, ExpansionIsRememberedByIdAndParentsComeFirst)
{
    showLibrary({"a/b/c/x.md", "a/y.md", "d/z.md"});
    const std::set<std::string> expanded = {"a", "a/b", "a/b/c", "d"};
    const auto order = ids(sidebarNodesToExpand(buildSidebarRoots(state()), expanded));
    ASSERT_EQ(order.size(), 4u);
    // Only the order of parent and child is compared, as the order among unrelated folders does
    // not matter: a folder's row exists only once its parent is expanded.
    const auto position = [&](const std::string& id) { return std::find(order.begin(), order.end(), id); };
    EXPECT_LT(position("a"), position("a/b"));
    EXPECT_LT(position("a/b"), position("a/b/c"));

    // A folder inside a collapsed parent is remembered but not visible.
    const auto rows = ids(visibleSidebarRows(buildSidebarRoots(state()), {"a/b"}));
    EXPECT_EQ(rows, (std::vector<std::string>{sidebarCollectionGroupID(), "a", "d"}));

    // A renamed folder is a new id: it starts collapsed.
    showLibrary({"a2/b/c/x.md", "a2/y.md", "d/z.md"});
    // The remembered ids a, a/b and a/b/c match no node any more and are skipped, so only d is
    // left to expand.
    EXPECT_EQ(ids(sidebarNodesToExpand(buildSidebarRoots(state()), expanded)), (std::vector<std::string>{"d"}));
}

TEST_F(WorkspaceSidebarTreeTest, SelectionFollowsTheVisibleDocumentOrCollection)
{
    showLibrary({"f/x.md", "y.md"});
    const auto roots = buildSidebarRoots(state());
    state().route.set(WorkspaceRoute::reader);
    state().selectedID.set("f/x.md");
    // Inside the collapsed folder: nothing is highlighted.
    EXPECT_EQ(sidebarSelectionRow(visibleSidebarRows(roots, {}), state()), std::nullopt);
    // Expanded: the document's row (group, f, x, y).
    EXPECT_EQ(sidebarSelectionRow(visibleSidebarRows(roots, {"f"}), state()), 2u);
    state().selectedID.set("");
    EXPECT_EQ(sidebarSelectionRow(visibleSidebarRows(roots, {"f"}), state()), std::nullopt);

    // y.md is a visible row here, so the missing highlight comes from the guide route alone.
    state().route.set(WorkspaceRoute::guide);
    state().selectedID.set("y.md");
    EXPECT_EQ(sidebarSelectionRow(visibleSidebarRows(roots, {"f"}), state()), std::nullopt);

    state().route.set(WorkspaceRoute::collections);
    // Rows count from 0: the group is row 0 and its first collection row 1, as long as the group
    // is expanded.
    state().selectedCollectionID.set(roots[0]->children[0]->collectionID.value());
    EXPECT_EQ(sidebarSelectionRow(visibleSidebarRows(roots, {sidebarCollectionGroupID()}), state()), 1u);
    state().selectedCollectionID.set("nothing");
    EXPECT_EQ(sidebarSelectionRow(visibleSidebarRows(roots, {sidebarCollectionGroupID()}), state()), std::nullopt);
}

TEST_F(WorkspaceSidebarTreeTest, RowHeightsDependOnDocumentSummaryAndRoute)
{
    showLibrary({"f/x.md", "y.md"});
    state().summaryTexts.set({{"y.md", "概述"}});
    state().route.set(WorkspaceRoute::reader);
    const auto roots = buildSidebarRoots(state());
    EXPECT_EQ(sidebarRowHeight(*find(roots, "f"), state()), 36);
    EXPECT_EQ(sidebarRowHeight(*find(roots, "f/x.md"), state()), 43);
    EXPECT_EQ(sidebarRowHeight(*find(roots, "y.md"), state()), 82);
    // The roots are not rebuilt: the height reads the route at each call, so y.md drops from 82 to
    // 43 on the guide although its summary is still there.
    state().route.set(WorkspaceRoute::guide);
    EXPECT_EQ(sidebarRowHeight(*find(roots, "y.md"), state()), 43);
}

}  // namespace
}  // namespace sorvane::workspace
