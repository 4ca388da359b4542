#pragma once

#include "panels/core/TOCItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::panels {

/// One heading row of the sidebar outline. Rows are shared so that a view
/// can hold them and see new line numbers patched in place.
struct OutlineNode {
    std::int64_t headingID = 0;
    std::int64_t level = 1;
    std::string title;
    std::int64_t sourceLine = 0;
    std::vector<std::shared_ptr<OutlineNode>> children;
};

/// What a render did to the rows.
enum class OutlineRender {
    /// Same headings: only line numbers changed, in the existing rows.
    patched,
    /// New rows: all expanded, none selected.
    rebuilt,
    /// The same text and file name again: nothing computed.
    unchanged,
};

/// The sidebar outline without its view: when to recompute, when line
/// numbers can be patched into the rows and when the rows are rebuilt, and
/// where a heading sits.
class OutlineState {
public:
    /// A new document text: recomputes the headings unless the text and the
    /// file name are the ones last rendered and no reset is pending. A change
    /// of `fileURL` (absent and present differ) forces a rebuild.
    OutlineRender update(const std::string& markdown, const std::string& fileName,
                         const std::optional<std::string>& fileURL);
    /// update() with the headings of `markdown` computed elsewhere (on a
    /// worker, say).
    OutlineRender update(const std::string& markdown, const std::vector<TOCItem>& items,
                         const std::string& fileName, const std::optional<std::string>& fileURL);
    /// Whether update() with these would compute nothing.
    bool wouldKeep(const std::string& markdown, const std::string& fileName,
                   const std::optional<std::string>& fileURL) const;
    /// Headings computed elsewhere; the next update computes again.
    OutlineRender render(const std::vector<TOCItem>& items, const std::string& fileName);

    const std::vector<std::shared_ptr<OutlineNode>>& roots() const { return roots_; }
    const std::optional<std::string>& titleRow() const { return titleRow_; }

    /// The node with `headingID` (pre-order search), or null.
    std::shared_ptr<OutlineNode> findNode(std::int64_t headingID) const;
    /// The chain from a root to the node's parent, empty for a root or an
    /// unknown id.
    std::vector<std::shared_ptr<OutlineNode>> ancestors(std::int64_t headingID) const;

private:
    std::vector<std::shared_ptr<OutlineNode>> roots_;
    std::optional<std::string> titleRow_;
    std::optional<std::string> lastMarkdown_;
    std::optional<std::string> lastFileName_;
    std::optional<std::string> fileURL_;
    bool reset_ = false;
    bool haveFileURL_ = false;
};

}  // namespace sorvane::panels
