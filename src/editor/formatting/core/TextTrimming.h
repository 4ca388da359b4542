#pragma once

#include <string_view>

namespace sorvane::editor::formatting {

/// `text` without white space and line breaks at either end (ASCII ones and
/// Unicode's spaces and separators). Pure.
std::string_view trimmedWhitespace(std::string_view text);

}  // namespace sorvane::editor::formatting
