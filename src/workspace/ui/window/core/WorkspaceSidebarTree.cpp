/*
 * Builds the sidebar's rows as a tree of shared, constant nodes and answers questions about them:
 * which are visible, which to expand, which to highlight, and what a click does.
 * `buildSidebarRoots` makes a new tree from the state. The set of expanded ids is kept apart from
 * the nodes, so it can be applied to the next tree. The row lists hold raw pointers into the tree,
 * so the roots must outlive them.
 */
#include "workspace/ui/window/core/WorkspaceSidebarTree.h"

#include "workspace/state/WorkspaceState.h"

#include <algorithm>

namespace sorvane::workspace {

namespace {

const char* fileSymbol(LibraryFileKind kind)
{
    switch (kind) {
    case LibraryFileKind::image:
        return "photo";
    case LibraryFileKind::video:
        return "play.rectangle";
    case LibraryFileKind::document:
        break;
    }
    return "doc.text";
}

// Copies a library entry and, for a folder, its whole subtree by recursion. A child that is
// neither folder nor file gives a node with empty fields.
std::shared_ptr<const SidebarNode> makeNode(const WorkspaceState& state, const LibraryChild& child)
{
    auto node = std::make_shared<SidebarNode>();
    if (const LibraryFolder* folder = child.folder()) {
        node->id = folder->id;
        node->title = folder->name;
        // The star symbol is more than an icon: `sidebarRowSelectable` and `performSidebarClick`
        // test for it.
        node->symbol = folder->name == "GitHub Stars" ? "star" : "folder";
        // A folder with a total of 0 keeps an empty count and so shows no number.
        if (folder->totalCount >= 1) node->count = std::to_string(folder->totalCount);
        node->children.reserve(folder->children.size());
        for (const LibraryChild& grandchild : folder->children) node->children.push_back(makeNode(state, grandchild));
    } else if (const LibraryFile* file = child.file()) {
        node->id = file->id;
        node->title = file->name;
        node->symbol = fileSymbol(file->kind);
        node->document = state.libraryDocument(*file);
    }
    return node;
}

std::shared_ptr<const SidebarNode> sampleFolder(std::string id, std::string title, std::string count,
                                                SidebarNodes children = {}, std::string symbol = "folder")
{
    auto node = std::make_shared<SidebarNode>();
    node->id = std::move(id);
    node->title = std::move(title);
    node->symbol = std::move(symbol);
    node->count = std::move(count);
    node->children = std::move(children);
    return node;
}

// The counts are fixed texts, not taken from the children: the reference folder says 12 but holds
// at most six documents.
SidebarNodes sampleRoots(const WorkspaceState& state)
{
    SidebarNodes documents;
    const auto& samples = WorkspaceDocument::samples();
    for (std::size_t index = 0; index < samples.size() && index < 6; ++index) {
        auto node = std::make_shared<SidebarNode>();
        // The prefix makes the row id differ from the document's own id, which stays in
        // `node->document`.
        node->id = "sample:" + samples[index].id;
        node->title = samples[index].title;
        node->symbol = samples[index].symbol;
        node->document = samples[index];
        documents.push_back(std::move(node));
    }
    SidebarNodes roots;
    if (state.starsImported.get()) roots.push_back(sampleFolder("sample:stars", "GitHub Stars", "473", {}, "star"));
    roots.push_back(sampleFolder("sample:agent", "Agent", "45"));
    roots.push_back(sampleFolder("sample:marketing", "内容与营销", "174",
                                 {sampleFolder("sample:reference", "参考资料", "12", std::move(documents))}));
    return roots;
}

}  // namespace

const std::string& sidebarCollectionGroupID()
{
    // The NUL is added as a counted character, because a plain literal starting with `\0` would
    // convert to an empty string.
    static const std::string id = std::string(1, '\0') + "collections";
    return id;
}

std::string sidebarCollectionRowID(const std::string& collectionID)
{
    return std::string(1, '\0') + "collection:" + collectionID;
}

std::set<std::string> initialSidebarExpandedIDs()
{
    // Ids missing from the current tree do no harm, as expansion is looked up per node; the sample
    // ids simply match nothing in a live library.
    return {sidebarCollectionGroupID(), "sample:marketing", "sample:reference"};
}

SidebarNodes buildSidebarRoots(const WorkspaceState& state)
{
    if (state.usingSample.get()) return sampleRoots(state);
    const auto& snapshot = state.libraryTree.get();
    if (!snapshot) return {};
    SidebarNodes roots;
    // One more than the snapshot's children, for the collections group.
    roots.reserve(snapshot->children.size() + 1);
    auto group = std::make_shared<SidebarNode>();
    group->id = sidebarCollectionGroupID();
    group->title = "智能集合";
    group->symbol = "line.3.horizontal.decrease.circle";
    group->isCollectionGroup = true;
    // The group row is added even when there are no collections; it then has no children.
    for (const SmartCollection& collection : state.organization.get().collections) {
        auto row = std::make_shared<SidebarNode>();
        row->id = sidebarCollectionRowID(collection.id);
        row->title = collection.name;
        row->symbol = "line.3.horizontal.decrease.circle";
        row->collectionID = collection.id;
        group->children.push_back(std::move(row));
    }
    roots.push_back(std::move(group));
    for (const LibraryChild& child : snapshot->children) roots.push_back(makeNode(state, child));
    return roots;
}

// Ordinary folders are left out: a click on them only opens or closes them.
bool sidebarRowSelectable(const SidebarNode& node)
{
    return node.document || node.symbol == "star" || node.isCollectionGroup || node.collectionID;
}

bool sidebarSummaryShown(const SidebarNode& node, const WorkspaceState& state)
{
    return node.document && state.route.get() != WorkspaceRoute::guide && state.summariesVisible.get() &&
           !node.document->summary.empty();
}

int sidebarRowHeight(const SidebarNode& node, const WorkspaceState& state)
{
    if (!node.document) return 36;
    // A document with an empty summary keeps the lower height even while summaries are visible.
    return sidebarSummaryShown(node, state) ? 82 : 43;
}

namespace {

// Walks depth first, so each parent comes right before its visible children. A collapsed node ends
// the descent, even if ids further down are in `expanded`.
void appendVisible(const SidebarNodes& nodes, const std::set<std::string>& expanded,
                   std::vector<const SidebarNode*>& rows)
{
    for (const auto& node : nodes) {
        rows.push_back(node.get());
        if (!node->children.empty() && expanded.contains(node->id)) appendVisible(node->children, expanded, rows);
    }
}

}  // namespace

std::vector<const SidebarNode*> visibleSidebarRows(const SidebarNodes& roots, const std::set<std::string>& expanded)
{
    std::vector<const SidebarNode*> rows;
    appendVisible(roots, expanded, rows);
    return rows;
}

// Uses an explicit stack, so siblings come out last to first. With expanded roots A and B, where A
// holds an expanded folder A1, the order is B, A, A1.
std::vector<const SidebarNode*> sidebarNodesToExpand(const SidebarNodes& roots, const std::set<std::string>& expanded)
{
    std::vector<const SidebarNode*> order;
    std::vector<const SidebarNode*> stack;
    stack.reserve(roots.size());
    for (const auto& root : roots) stack.push_back(root.get());
    while (!stack.empty()) {
        const SidebarNode* node = stack.back();
        stack.pop_back();
        // Children are pushed whether or not the node is expanded; otherwise expanded folders
        // inside a collapsed one would be lost from the result.
        for (const auto& child : node->children) stack.push_back(child.get());
        if (!node->children.empty() && expanded.contains(node->id)) order.push_back(node);
    }
    return order;
}

// Looks only at the rows passed in, so a selection inside a collapsed folder gives none.
std::optional<std::size_t> sidebarSelectionRow(const std::vector<const SidebarNode*>& visibleRows,
                                               const WorkspaceState& state)
{
    const WorkspaceRoute route = state.route.get();
    if (route == WorkspaceRoute::guide) return std::nullopt;
    if (route == WorkspaceRoute::collections) {
        for (std::size_t row = 0; row < visibleRows.size(); ++row) {
            if (visibleRows[row]->collectionID == state.selectedCollectionID.get()) return row;
        }
        return std::nullopt;
    }
    const std::string& selected = state.selectedID.get();
    if (selected.empty()) return std::nullopt;
    for (std::size_t row = 0; row < visibleRows.size(); ++row) {
        // Compared by the document's id, because `selectedID` holds document ids and sample rows
        // carry a prefixed row id.
        if (visibleRows[row]->document && visibleRows[row]->document->id == selected) return row;
    }
    return std::nullopt;
}

// The order of the tests matters, as a node can meet several: a sample star row opens the stars
// view before the folder case is reached, while a star folder in a live library falls through and
// toggles. A row with no children and no other role, such as the sample Agent folder, does
// nothing.
void performSidebarClick(WorkspaceState& state, const SidebarNode& node, bool isExpanded,
                         const std::function<void(bool expand)>& setExpanded)
{
    if (node.collectionID) {
        state.selectCollection(node.collectionID);
    } else if (node.isCollectionGroup) {
        // The route changes only with a current library session, but the group is expanded in
        // either case. A second click does not collapse it.
        if (state.hasCurrentLibrarySession()) state.route.set(WorkspaceRoute::collections);
        setExpanded(true);
    } else if (node.document) {
        state.selectDocument(*node.document);
    } else if (node.symbol == "star" && state.usingSample.get()) {
        state.showStars();
    } else if (!node.children.empty()) {
        setExpanded(!isExpanded);
    }
}

}  // namespace sorvane::workspace
