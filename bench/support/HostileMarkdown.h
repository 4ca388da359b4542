#pragma once

#include <string>

namespace sorvane::bench {

/// A heading and a table of one header row, its rule and one body row with
/// `columns` cells each: the parser's table extension costs the square of a
/// row's cells, so this text takes far longer than its size.
std::string wideTableMarkdown(int columns);

}  // namespace sorvane::bench
