#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace sorvane::platform {

/// The number of user-perceived characters (extended grapheme clusters, by
/// ICU's character break rules) in valid UTF-8 text. Safe on any thread.
std::size_t graphemeCount(std::string_view text);

/// The byte offsets where grapheme clusters begin, followed by the text's size
/// (so consecutive entries delimit each cluster). Empty text gives {0}.
std::vector<std::size_t> graphemeBoundaries(std::string_view text);

}  // namespace sorvane::platform
