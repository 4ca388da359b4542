#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sorvane::panels {

/// One heading of a document's outline with the headings nested under it.
/// `id` is the heading's number among all heading nodes of the document, the
/// same number the page gives its element "md-heading-<id>"; `sourceLine` is
/// the 1-based line of the whole file (front matter included).
struct TOCItem {
    std::int64_t id = 0;
    std::int64_t level = 1;
    std::string title;
    std::int64_t sourceLine = 0;
    std::vector<TOCItem> children;

    bool operator==(const TOCItem&) const = default;
};

std::size_t hashValue(const TOCItem& item);

}  // namespace sorvane::panels
