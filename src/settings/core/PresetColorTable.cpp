/*
 * Gives the colour for a colour string, first from a table of the built-in presets' strings, then
 * by parsing. The table is filled on the first call and only read afterwards. Both ways go through
 * colorFromHex, so the table saves work and follows the same parsing rules.
 */
#include "settings/core/PresetColorTable.h"

#include "preview/core/ThemePreset.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace sorvane::settings {
namespace {

// Looked up by string_view without making a string.
struct TransparentHash {
    using is_transparent = void;
    // Strings and views with equal characters hash alike, which a lookup by view in a table of
    // strings depends on.
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using Table = std::unordered_map<std::string, std::optional<preview::ThemeColor>, TransparentHash, std::equal_to<>>;

const Table& table()
{
    // A function-local static is initialised once, also when several threads
    // ask first.
    static const Table built = [] {
        Table entries;
        auto enter = [&](const std::string& text) {
            // emplace keeps the first entry, so a string shared by several palettes is stored
            // once.
            entries.emplace(text, preview::ThemeColorsSetting::colorFromHex(text));
        };
        for (const auto& preset : preview::ThemePreset::builtIn()) {
            enter(preset.palette.pageBackground);
            enter(preset.palette.text);
            if (preset.darkPalette) {
                enter(preset.darkPalette->pageBackground);
                enter(preset.darkPalette->text);
            }
        }
        return entries;
    }();
    return built;
}

}  // namespace

std::optional<preview::ThemeColor> presetColor(std::string_view colorString)
{
    const auto& entries = table();
    // A found entry may itself hold nothing; it is returned without a second parse.
    if (auto found = entries.find(colorString); found != entries.end()) return found->second;
    return preview::ThemeColorsSetting::colorFromHex(colorString);
}

}  // namespace sorvane::settings
