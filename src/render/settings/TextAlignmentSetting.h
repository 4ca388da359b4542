#pragma once

#include "platform/defaults/UserDefaults.h"

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::preview {

/// Alignment of the article's text blocks.
enum class TextAlignmentSetting { automatic, left, center, right, justified };

std::string_view rawValue(TextAlignmentSetting alignment);
/// The alignment of a raw value; nothing for any other text.
std::optional<TextAlignmentSetting> textAlignmentFromRawValue(std::string_view raw);

/// The name shown in the settings, localised.
std::string title(TextAlignmentSetting alignment);

/// A complete style element for the page head; empty for `automatic`. Text
/// that the author aligned, tables, code, diagrams and formulas keep their
/// own alignment.
std::string css(TextAlignmentSetting alignment);

/// The alignment stored under "Sorvane.textAlignment"; `automatic` for
/// anything else and for a null store. Any thread.
TextAlignmentSetting currentTextAlignment(const platform::UserDefaults* defaults);
/// Writes the raw value; `automatic` removes the key. Nothing without a store.
void storeTextAlignment(TextAlignmentSetting alignment, platform::UserDefaults* defaults);

}  // namespace sorvane::preview
