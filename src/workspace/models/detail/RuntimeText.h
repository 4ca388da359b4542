#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvane::workspace::detail {

/// `text` (ill-formed UTF-8 replaced by U+FFFD) without the Unicode white space
/// (line breaks included) at both ends.
std::string trimmedWhiteSpace(std::string_view text);

/// The first `count` user-perceived characters of valid UTF-8 `text`, or all of it.
std::string firstCharacters(std::string_view text, std::size_t count);

}  // namespace sorvane::workspace::detail
