#pragma once

#include "workspace/library/discovery/NoteLinkParser.h"
#include "workspace/library/discovery/detail/SourceLines.h"

#include <cmark-gfm.h>

#include <stop_token>
#include <vector>

namespace sorvane::workspace::detail {

/// What one walk of a parsed note gives.
struct MarkupWalk {
    std::vector<NoteLink> markdownLinks;
    /// UTF-16 ranges of code, HTML, links and images, sorted by location.
    std::vector<NoteLinkParser::Utf16Range> excluded;
};

/// Walks the tree of `lines`' text depth first, collecting its Markdown
/// links and the spans in which wiki syntax is not a link; the walk stops
/// (with what it has) once a stop is requested.
MarkupWalk walkMarkup(cmark_node* document, const SourceLines& lines, std::stop_token stop);

}  // namespace sorvane::workspace::detail
