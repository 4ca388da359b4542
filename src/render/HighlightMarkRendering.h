#pragma once

#include <string>
#include <string_view>

namespace sorvane::render {

/// Text of one text node, escaped (tabs kept visible), with the highlight
/// markers U+001C U+001D and U+001E U+001F written as the start and end tags
/// of a mark element.
std::string renderHighlightMarks(std::string_view text);
void appendHighlightMarks(std::string& out, std::string_view text);

}  // namespace sorvane::render
