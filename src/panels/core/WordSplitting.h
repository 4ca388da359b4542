#pragma once

#include <string_view>
#include <vector>

namespace sorvane::panels {

/// The maximal runs of non-white-space characters of `text`, in order, as
/// views into it. A character is white space when its first scalar has the
/// Unicode White_Space property; a combining mark after a space therefore
/// starts a word. Bytes that are not valid UTF-8 count as word characters.
/// Pure; any thread.
std::vector<std::string_view> splitOnWhitespace(std::string_view text);

}  // namespace sorvane::panels
