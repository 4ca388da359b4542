#include "panels/navigator/ProjectTree.h"

namespace sorvane::panels {

const std::vector<std::unique_ptr<ProjectTree::Node>>& ProjectTree::Node::children()
{
    if (!loadedChildren) {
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
    node.loadedChildren.reset();
}

void collectWanted(const ProjectTree::Node& node, std::set<std::filesystem::path>& out)
{
    if (!node.entry.isDirectory) return;
    out.insert(node.entry.path);
    if (!node.loadedChildren) return;
    for (const auto& child : *node.loadedChildren) collectWanted(*child, out);
}

}  // namespace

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
