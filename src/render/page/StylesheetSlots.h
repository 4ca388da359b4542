#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvane::render::MarkdownHTML {

/// `text` with every "@NAME@" slot replaced by its value, slot by slot in the
/// order given; a value is not searched again for the slot it filled.
std::string filledSlots(std::string_view text, const std::vector<std::pair<std::string_view, std::string>>& slots);

}  // namespace sorvane::render::MarkdownHTML
