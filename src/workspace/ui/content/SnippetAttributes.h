#pragma once

#include <pangomm/attrlist.h>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvane::workspace::ui {

/// The attributes that emphasise a snippet's matched words: the desktop's
/// accent colour and a semibold weight over each highlight range (UTF-16
/// offsets, converted to the text's bytes).
Pango::AttrList highlightedSnippet(std::string_view text,
                                   const std::vector<std::pair<std::int64_t, std::int64_t>>& highlights);

}  // namespace sorvane::workspace::ui
