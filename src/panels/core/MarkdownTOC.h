#pragma once

#include "panels/core/TOCItem.h"

#include <cmark-gfm.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Builds the heading tree of a Markdown document. Pure functions: no state,
/// no settings, safe on any thread.
namespace sorvane::panels::MarkdownTOC {

/// One heading before nesting.
struct RawHeading {
    std::int64_t level = 1;
    std::string title;
    std::int64_t sourceLine = 0;
    bool operator==(const RawHeading&) const = default;
};

/// The top-level headings of `markdown`, each with its subtree; empty for a
/// text without headings.
std::vector<TOCItem> items(std::string_view markdown);

/// The headings of `markdown` in document order, before nesting.
std::vector<RawHeading> rawHeadings(std::string_view markdown);

/// Nests headings: each becomes a child of the nearest earlier heading of a
/// smaller level; ids count the list from 0.
std::vector<TOCItem> buildItems(const std::vector<RawHeading>& headings);

/// The plain text of a parsed node: code spans without backticks, breaks as a
/// space or a line feed, raw inline HTML as written, link and image texts
/// without their destinations.
std::string plainText(cmark_node* node);

}  // namespace sorvane::panels::MarkdownTOC
