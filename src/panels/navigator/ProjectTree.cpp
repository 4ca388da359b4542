/*
 * Keeps a lazily listed tree of the project folder. Asking a node for its children reads the disk
 * once; path searches go through the same call, so they extend the tree, while collecting the
 * folders to watch reads only what is already listed. Paths are compared as text, which is why the
 * root and a search target are both made absolute and normal first.
 */
#include "panels/navigator/ProjectTree.h"

#include <string>

namespace sorvane::panels {

const std::vector<std::unique_ptr<ProjectTree::Node>>& ProjectTree::Node::children()
{
    if (!loadedChildren) {
        // Set before listing, so that a file or an unreadable folder also counts as listed, with
        // no children, and isn't tried again.
        loadedChildren.emplace();
        if (entry.isDirectory) {
            for (ProjectEntry& child : listProjectFolder(entry.path))
                loadedChildren->push_back(std::make_unique<Node>(Node{std::move(child), std::nullopt}));
        }
    }
    return *loadedChildren;
}

void ProjectTree::setRoot(const std::optional<std::filesystem::path>& folder)
{
    root_.reset();
    if (!folder) return;
    root_ = std::make_unique<Node>(Node{ProjectEntry{std::filesystem::absolute(*folder).lexically_normal(), true}, std::nullopt});
}

namespace {

void forget(ProjectTree::Node& node)
{
    if (!node.loadedChildren) return;
    // Destroys the whole subtree: Node pointers taken from it earlier, by pathTo for example,
    // dangle after this.
    node.loadedChildren.reset();
}

void collectWanted(const ProjectTree::Node& node, std::set<std::filesystem::path>& out)
{
    if (!node.entry.isDirectory) return;
    out.insert(node.entry.path);
    // A folder not yet listed is itself wanted, but nothing below it is known.
    if (!node.loadedChildren) return;
    for (const auto& child : *node.loadedChildren) collectWanted(*child, out);
}

bool isSameOrInside(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    std::string base = folder.string();
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string text = path.string();
    if (text == base) return true;
    // The slash keeps "/a/bc" from passing as inside "/a/b"; the root folder "/" already ends with
    // one.
    const std::string prefix = base.ends_with('/') ? base : base + '/';
    return text.size() > prefix.size() && text.starts_with(prefix);
}

bool searchPath(ProjectTree::Node& node, const std::filesystem::path& target, std::vector<ProjectTree::Node*>& path)
{
    // Tested before children() is called, so folders off the target's path are not read from disk.
    if (!isSameOrInside(target, node.entry.path)) return false;
    for (const auto& child : node.children()) {
        if (child->entry.path == target) {
            path.push_back(child.get());
            return true;
        }
        if (!child->entry.isDirectory) continue;
        // Added on trial and taken off again when the branch lacks the target, so that on success
        // the path holds just the chain of nodes down to it.
        path.push_back(child.get());
        if (searchPath(*child, target, path)) return true;
        path.pop_back();
    }
    return false;
}

}  // namespace

std::optional<std::vector<ProjectTree::Node*>> ProjectTree::pathTo(const std::filesystem::path& target)
{
    if (!root_) return std::nullopt;
    std::vector<Node*> path;
    if (!searchPath(*root_, std::filesystem::absolute(target).lexically_normal(), path)) return std::nullopt;
    return path;
}

void ProjectTree::invalidateLoadedChildren()
{
    if (root_) forget(*root_);
}

std::set<std::filesystem::path> ProjectTree::wantedFolders() const
{
    std::set<std::filesystem::path> out;
    if (root_) collectWanted(*root_, out);
    return out;
}

}  // namespace sorvane::panels
