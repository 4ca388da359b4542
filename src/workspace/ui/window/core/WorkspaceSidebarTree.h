#pragma once

#include "workspace/state/WorkspaceDocument.h"
#include "workspace/state/WorkspaceRoute.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sorvane::workspace {

class WorkspaceState;

/// One row of the library sidebar. Made once per rebuild and never changed;
/// rows are told apart across rebuilds by `id`.
struct SidebarNode {
    std::string id;
    std::string title;
    /// Symbol name of the row's icon.
    std::string symbol;
    /// Set for file rows and sample-document rows.
    std::optional<WorkspaceDocument> document;
    std::vector<std::shared_ptr<const SidebarNode>> children;
    /// Small text at the trailing edge; empty for none.
    std::string count;
    /// The smart collection's id, for collection rows.
    std::optional<std::string> collectionID;
    bool isCollectionGroup = false;
};

using SidebarNodes = std::vector<std::shared_ptr<const SidebarNode>>;

/// The ids of the two special rows begin with U+0000, which no relative
/// path holds.
const std::string& sidebarCollectionGroupID();
std::string sidebarCollectionRowID(const std::string& collectionID);

/// The rows expanded in a new sidebar: the collections group and the two
/// folders of the sample library.
std::set<std::string> initialSidebarExpandedIDs();

/// The top-level rows for the state as it is now: the fixed sample tree in
/// sample mode; otherwise the collections group followed by the snapshot's
/// tree (nothing without a snapshot).
SidebarNodes buildSidebarRoots(const WorkspaceState& state);

/// Whether a click may highlight the row.
bool sidebarRowSelectable(const SidebarNode& node);
/// Whether the row shows its document's summary under the title.
bool sidebarSummaryShown(const SidebarNode& node, const WorkspaceState& state);
/// 36 for rows without a document; 43 for document rows, 82 with the summary.
int sidebarRowHeight(const SidebarNode& node, const WorkspaceState& state);

/// The rows that are visible with `expanded`, in display order.
std::vector<const SidebarNode*> visibleSidebarRows(const SidebarNodes& roots, const std::set<std::string>& expanded);

/// The nodes a rebuild expands, in the order it expands them: a parent
/// before any of its descendants, rows inside collapsed parents included.
std::vector<const SidebarNode*> sidebarNodesToExpand(const SidebarNodes& roots, const std::set<std::string>& expanded);

/// The visible row to highlight for the state's current collection or
/// document; none clears the highlight. Never expands anything.
std::optional<std::size_t> sidebarSelectionRow(const std::vector<const SidebarNode*>& visibleRows,
                                               const WorkspaceState& state);

/// A click on `node`: opens the collection, the collections, the document
/// or the sample stars view, or toggles a folder through `setExpanded`.
void performSidebarClick(WorkspaceState& state, const SidebarNode& node, bool isExpanded,
                         const std::function<void(bool expand)>& setExpanded);

}  // namespace sorvane::workspace
