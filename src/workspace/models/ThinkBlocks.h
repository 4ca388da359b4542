#pragma once

#include <string>
#include <string_view>

namespace sorvane::workspace {

/// Removes "<think>…</think>" reasoning blocks, then an unterminated block to
/// the end, and trims white space (Unicode's, full-width spaces included) at
/// both ends.
std::string strippingThinkBlocks(std::string_view text);

}  // namespace sorvane::workspace
