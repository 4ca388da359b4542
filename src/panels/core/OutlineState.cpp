/*
 * Keeps a tree of outline rows in step with a document's headings while replacing rows only when
 * it has to. An update first compares text, file name and URL with the remembered ones and stops
 * if nothing differs. Otherwise the new headings are held against the rows: if only lines moved,
 * the numbers are written into the existing rows, else a new tree is made. The remembered values
 * and the pending reset choose between these paths, and lookups walk the same tree.
 */
#include "panels/core/OutlineState.h"

#include "panels/core/MarkdownTOC.h"

namespace sorvane::panels {

namespace {

bool patchSourceLines(const std::vector<TOCItem>& items, const std::vector<std::shared_ptr<OutlineNode>>& nodes)
{
    if (items.size() != nodes.size()) return false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TOCItem& item = items[i];
        OutlineNode& node = *nodes[i];
        if (item.id != node.headingID || item.level != node.level || item.title != node.title) return false;
        if (!patchSourceLines(item.children, node.children)) return false;
        // Lines are written during the comparison, so a mismatch further on returns false with
        // some rows already changed. The caller must then replace the rows, as render() does.
        node.sourceLine = item.sourceLine;
    }
    return true;
}

std::vector<std::shared_ptr<OutlineNode>> makeNodes(const std::vector<TOCItem>& items)
{
    std::vector<std::shared_ptr<OutlineNode>> nodes;
    nodes.reserve(items.size());
    for (const TOCItem& item : items)
        nodes.push_back(std::make_shared<OutlineNode>(
            OutlineNode{item.id, item.level, item.title, item.sourceLine, makeNodes(item.children)}));
    return nodes;
}

bool collectPath(const std::vector<std::shared_ptr<OutlineNode>>& nodes, std::int64_t id,
                 std::vector<std::shared_ptr<OutlineNode>>& path)
{
    for (const auto& node : nodes) {
        if (node->headingID == id) return true;
        // The id is tested before this push, so `path` holds ancestors only; the pop below undoes
        // a branch that lacks the heading.
        path.push_back(node);
        if (collectPath(node->children, id, path)) return true;
        path.pop_back();
    }
    return false;
}

}  // namespace

OutlineRender OutlineState::update(const std::string& markdown, const std::string& fileName,
                                   const std::optional<std::string>& fileURL)
{
    if (wouldKeep(markdown, fileName, fileURL)) return OutlineRender::unchanged;
    return update(markdown, MarkdownTOC::items(markdown), fileName, fileURL);
}

OutlineRender OutlineState::update(const std::string& markdown, const std::vector<TOCItem>& items,
                                   const std::string& fileName, const std::optional<std::string>& fileURL)
{
    // haveFileURL_ tells a first call without a URL from a repeated one, as fileURL_ is empty in
    // both cases.
    if (!haveFileURL_ || fileURL != fileURL_) reset_ = true;
    haveFileURL_ = true;
    fileURL_ = fileURL;
    if (!reset_ && lastMarkdown_ == markdown && lastFileName_ == fileName) return OutlineRender::unchanged;
    const OutlineRender result = render(items, fileName);
    lastMarkdown_ = markdown;
    return result;
}

bool OutlineState::wouldKeep(const std::string& markdown, const std::string& fileName,
                             const std::optional<std::string>& fileURL) const
{
    return haveFileURL_ && fileURL == fileURL_ && !reset_ && lastMarkdown_ == markdown && lastFileName_ == fileName;
}

OutlineRender OutlineState::render(const std::vector<TOCItem>& items, const std::string& fileName)
{
    // These headings may belong to a text not known here, so the remembered one is dropped.
    // update() stores its own text after this call; storing it earlier would lose it.
    lastMarkdown_.reset();
    if (!reset_ && lastFileName_ == fileName && patchSourceLines(items, roots_)) return OutlineRender::patched;
    reset_ = false;
    lastFileName_ = fileName;
    titleRow_ = fileName.empty() ? std::nullopt : std::optional<std::string>(fileName);
    roots_ = makeNodes(items);
    return OutlineRender::rebuilt;
}

std::shared_ptr<OutlineNode> OutlineState::findNode(std::int64_t headingID) const
{
    std::vector<std::shared_ptr<OutlineNode>> path;
    if (!collectPath(roots_, headingID, path)) return nullptr;
    // An empty path means the heading is a root; otherwise it is a child of the last ancestor.
    const auto& siblings = path.empty() ? roots_ : path.back()->children;
    for (const auto& node : siblings)
        if (node->headingID == headingID) return node;
    return nullptr;
}

std::vector<std::shared_ptr<OutlineNode>> OutlineState::ancestors(std::int64_t headingID) const
{
    std::vector<std::shared_ptr<OutlineNode>> path;
    if (!collectPath(roots_, headingID, path)) return {};
    return path;
}

}  // namespace sorvane::panels
