#pragma once

#include "panels/navigator/ProjectListing.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace sorvane::panels {

/// The project folder as a tree of nodes whose children are listed from disk
/// once, when first asked for, until the tree forgets them.
class ProjectTree {
public:
    struct Node {
        ProjectEntry entry;
        std::optional<std::vector<std::unique_ptr<Node>>> loadedChildren;

        /// Lists the folder on first use; a file has no children.
        const std::vector<std::unique_ptr<Node>>& children();
    };

    /// Shows `folder` (its path made absolute and normal), or nothing.
    void setRoot(const std::optional<std::filesystem::path>& folder);
    Node* root() { return root_.get(); }
    /// Forgets every listed child; the next ask lists again.
    void invalidateLoadedChildren();
    /// The nodes from below the root down to `target` (made absolute and
    /// normal), listing only the folders whose path starts the target's;
    /// none when the target is not in the tree. The root itself is never
    /// found.
    std::optional<std::vector<Node*>> pathTo(const std::filesystem::path& target);
    /// The root and, below every listed folder, its folder children: the
    /// folders that are watched.
    std::set<std::filesystem::path> wantedFolders() const;

private:
    std::unique_ptr<Node> root_;
};

}  // namespace sorvane::panels
