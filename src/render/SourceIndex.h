#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace sorvane::render {

/// The byte offset in `text` of a parser source position (line and byte
/// column, both from 1) over the text's MarkdownHTML::parserLineStartOffsets,
/// or nothing when the line is outside the table, the column is below 1, the
/// offset lies beyond the text, or it falls inside a character (grapheme
/// cluster). The end of the text is a valid answer.
std::optional<std::size_t> sourceIndex(int line, int column, std::string_view text,
                                       const std::vector<std::size_t>& lineStarts);

}  // namespace sorvane::render
