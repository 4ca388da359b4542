#pragma once

#include <string>
#include <string_view>

namespace sorvane::render::test {

/// A canonical form of article HTML for comparing our formatter with a
/// reference renderer. It removes what our formatter adds on purpose (source
/// and table data attributes, blank-line markers, tab spans, task-box and
/// code classes, highlighter spans, numbered heading ids, the paragraph every
/// list item gets, smart punctuation) and
/// what renderers may spell differently (entities, percent-encoding, attribute
/// order, white space next to block tags, link titles).
std::string normalizeArticleHTML(std::string_view html);

}  // namespace sorvane::render::test
