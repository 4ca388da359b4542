#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::render::MarkdownTableSource {

// Reads the Markdown text of each table cell back from the source lines, so a
// cell can carry what the author wrote. Pure functions.

enum class Alignment { None, Left, Center, Right };

/// Cells of a table's lines, header first, delimiter row removed, every row
/// padded or cut to the column count; nothing when the lines do not read as
/// a table (fewer than two lines, no header cells, a bad delimiter row).
std::optional<std::vector<std::vector<std::string>>> rows(const std::vector<std::string_view>& sourceLines);

/// The trimmed cell texts of one row line, split at every "|" that is not
/// escaped by a backslash (as the parser splits, code spans included); the
/// outer pipes are optional.
std::vector<std::string> cells(std::string_view row);

/// The alignments of a delimiter row's cells; nothing unless every cell is at
/// least three dashes with optional colons at its ends.
std::optional<std::vector<Alignment>> alignments(const std::vector<std::string>& delimiterCells);

/// Every row padded with empty texts, or cut, to `count` cells.
void padRows(std::vector<std::vector<std::string>>& rows, std::size_t count);

}  // namespace sorvane::render::MarkdownTableSource
