#include "settings/core/PresetColorTable.h"

#include "preview/core/ThemePreset.h"

#include <map>
#include <string>

namespace sorvane::settings {
namespace {

using Table = std::map<std::string, std::optional<preview::ThemeColor>, std::less<>>;

const Table& table()
{
    // A function-local static is initialised once, also when several threads
    // ask first.
    static const Table built = [] {
        Table entries;
        auto enter = [&](const std::string& text) {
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
    if (auto found = entries.find(colorString); found != entries.end()) return found->second;
    return preview::ThemeColorsSetting::colorFromHex(colorString);
}

}  // namespace sorvane::settings
