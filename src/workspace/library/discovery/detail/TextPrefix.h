#pragma once

#include <cstddef>
#include <string_view>

namespace sorvane::workspace::detail {

/// The first `count` user-perceived characters (extended grapheme clusters)
/// of valid UTF-8 text, or the whole text when it is shorter. Only the
/// prefix is segmented, so a cap on a huge text costs no more than the cap.
/// Any thread.
std::string_view graphemePrefix(std::string_view text, std::size_t count);

/// Whether valid UTF-8 text has at least `count` grapheme clusters.
bool hasAtLeastGraphemes(std::string_view text, std::size_t count);

}  // namespace sorvane::workspace::detail
