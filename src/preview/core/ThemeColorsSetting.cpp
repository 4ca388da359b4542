/*
 * Holds colour overrides per scheme and slot as hex strings and converts them to colours, CSS,
 * defaults entries, JSON and preview overrides. The strings in the map are not necessarily valid:
 * setColor, setHex and loadThemeColors admit only matching ones, while decodeThemeColors takes any
 * string. For that reason validHex and color check again on the way out, whereas hex, save and
 * makeThemeOverrides pass on what is stored. The raw names of schemes and slots link the stored
 * keys and the JSON to the enums.
 */
#include "preview/core/ThemeColorsSetting.h"

#include "render/settings/StyleElementScript.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sorvane::preview {
namespace {

// Dark and linkColor give "Sorvane.themeColor.dark.linkColor". Renaming a raw value changes the
// key, and overrides saved under the old one are no longer found.
std::string storageKey(ThemeColorScheme scheme, ThemeColorSlot slot) {
    std::string key = "Sorvane.themeColor.";
    key += rawValue(scheme);
    key += '.';
    key += rawValue(slot);
    return key;
}

ThemeColor rgb(int red, int green, int blue) { return {red / 255.0, green / 255.0, blue / 255.0, 1}; }

}  // namespace

std::string_view rawValue(ThemeColorScheme scheme) { return scheme == ThemeColorScheme::dark ? "dark" : "light"; }

std::string_view rawValue(ThemeColorSlot slot) {
    switch (slot) {
    case ThemeColorSlot::windowBackground: return "windowBackground";
    case ThemeColorSlot::editorBackground: return "editorBackground";
    case ThemeColorSlot::codeBlockBackground: return "codeBlockBackground";
    case ThemeColorSlot::textColor: return "textColor";
    case ThemeColorSlot::linkColor: return "linkColor";
    }
    return "windowBackground";
}

// Searches through rawValue itself, so parsing cannot drift from the written names. The match is
// exact, including case.
std::optional<ThemeColorScheme> themeColorSchemeFromRawValue(std::string_view raw) {
    for (auto scheme : kAllThemeColorSchemes)
        if (rawValue(scheme) == raw) return scheme;
    return std::nullopt;
}

// Finds only slots listed in kAllThemeColorSlots; a new slot has to be added there as well as to
// rawValue.
std::optional<ThemeColorSlot> themeColorSlotFromRawValue(std::string_view raw) {
    for (auto slot : kAllThemeColorSlots)
        if (rawValue(slot) == raw) return slot;
    return std::nullopt;
}

// setColor compares against these values, so changing one also changes which chosen colour counts
// as no override.
ThemeColor defaultColor(ThemeColorSlot slot, bool isDark) {
    switch (slot) {
    case ThemeColorSlot::windowBackground:
    case ThemeColorSlot::editorBackground: return isDark ? rgb(28, 28, 28) : rgb(255, 255, 255);
    case ThemeColorSlot::codeBlockBackground: return isDark ? rgb(42, 40, 40) : rgb(245, 245, 247);
    case ThemeColorSlot::textColor: return isDark ? rgb(245, 245, 247) : rgb(29, 29, 31);
    case ThemeColorSlot::linkColor: return isDark ? rgb(41, 151, 255) : rgb(0, 102, 204);
    }
    return {};
}

bool ThemeColorsSetting::matchesHexPattern(std::string_view text) {
    // The length is tested first, so text[0] is never read from an empty string.
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
    return std::all_of(text.begin() + 1, text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

std::optional<std::string> ThemeColorsSetting::hex(ThemeColorSlot slot, ThemeColorScheme scheme) const {
    auto forScheme = values.find(scheme);
    if (forScheme == values.end()) return std::nullopt;
    auto entry = forScheme->second.find(slot);
    if (entry == forScheme->second.end()) return std::nullopt;
    return entry->second;
}

// The css functions read through this, so only '#' and hex digits from the map can end up in a
// style sheet.
std::optional<std::string> ThemeColorsSetting::validHex(ThemeColorSlot slot, ThemeColorScheme scheme) const {
    auto stored = hex(slot, scheme);
    if (stored && matchesHexPattern(*stored)) return stored;
    return std::nullopt;
}

std::optional<ThemeColor> ThemeColorsSetting::color(ThemeColorSlot slot, ThemeColorScheme scheme) const {
    auto stored = hex(slot, scheme);
    if (!stored) return std::nullopt;
    return colorFromHex(*stored);
}

void ThemeColorsSetting::setColor(const ThemeColor& chosen, ThemeColorSlot slot, ThemeColorScheme scheme) {
    auto chosenHex = hexString(chosen);
    // A colour with a NaN component has no hex form and leaves the present override as it was.
    if (!chosenHex) return;
    auto defaultHex = hexString(defaultColor(slot, scheme == ThemeColorScheme::dark));
    // Both sides come from hexString, so letter case cannot differ. Choosing 0, 102, 204 for the
    // light link colour gives "#0066CC" on both sides and clears the override.
    if (chosenHex == defaultHex) {
        // find instead of operator[] avoids creating an empty scheme entry just to erase from it.
        if (auto forScheme = values.find(scheme); forScheme != values.end()) forScheme->second.erase(slot);
        return;
    }
    values[scheme][slot] = *chosenHex;
}

void ThemeColorsSetting::setHex(const std::optional<std::string>& text, ThemeColorSlot slot,
                                ThemeColorScheme scheme) {
    if (text && matchesHexPattern(*text)) {
        values[scheme][slot] = *text;
        return;
    }
    if (auto forScheme = values.find(scheme); forScheme != values.end()) forScheme->second.erase(slot);
}

// The pattern check comes first because stoull throws on text without digits; at most eight digits
// remain, which fit in 32 bits. For "#11223380" the low byte 0x80 becomes alpha 128/255, about
// 0.5, and the shift leaves 0x112233 for red, green and blue.
std::optional<ThemeColor> ThemeColorsSetting::colorFromHex(std::string_view text) {
    if (!matchesHexPattern(text)) return std::nullopt;
    std::uint64_t number = std::stoull(std::string(text.substr(1)), nullptr, 16);
    double alpha = 1;
    if (text.size() == 9) {
        alpha = static_cast<double>(number & 0xFF) / 255.0;
        number >>= 8;
    }
    return ThemeColor{static_cast<double>((number >> 16) & 0xFF) / 255.0,
                      static_cast<double>((number >> 8) & 0xFF) / 255.0, static_cast<double>(number & 0xFF) / 255.0,
                      alpha};
}

std::optional<std::string> ThemeColorsSetting::hexString(const ThemeColor& color) {
    auto component = [](double value) -> std::optional<int> {
        if (std::isnan(value)) return std::nullopt;
        // Wide-gamut values outside 0...1 would otherwise give three digits.
        return static_cast<int>(std::round(std::clamp(value, 0.0, 1.0) * 255));
    };
    auto red = component(color.red), green = component(color.green), blue = component(color.blue);
    if (!red || !green || !blue) return std::nullopt;
    return fmt::format("#{:02X}{:02X}{:02X}", *red, *green, *blue);
}

// Emits a custom property only for slots with a valid override, so the page's own values stay in
// force for the others. A text override of "#112233" gives ":root { --text: #112233; }".
std::string ThemeColorsSetting::css(ThemeColorScheme scheme) const {
    std::string lines;
    auto rootLine = [&](ThemeColorSlot slot, const char* property) {
        if (auto colour = validHex(slot, scheme)) {
            lines += ":root { ";
            lines += property;
            lines += ": " + *colour + "; }\n";
        }
    };
    rootLine(ThemeColorSlot::codeBlockBackground, "--code-bg");
    rootLine(ThemeColorSlot::textColor, "--text");
    rootLine(ThemeColorSlot::linkColor, "--link");
    // The editor's own background wins, then the window's, and with neither valid the page is
    // transparent.
    auto background = validHex(ThemeColorSlot::editorBackground, scheme);
    if (!background) background = validHex(ThemeColorSlot::windowBackground, scheme);
    lines += "html, body { background: " + background.value_or("transparent") + "; }";
    return lines;
}

// The dark block has to come last: its selectors are as specific as the light ones, so order
// decides which applies in dark mode. As each scheme writes a background line, a light background
// does not carry over into dark.
std::string ThemeColorsSetting::css() const {
    std::string light = css(ThemeColorScheme::light);
    std::string dark = css(ThemeColorScheme::dark);
    std::string result = light;
    if (!dark.empty()) {
        if (!light.empty()) result += '\n';
        result += "@media (prefers-color-scheme: dark) {\n" + dark + "\n}";
    }
    return result;
}

std::string ThemeColorsSetting::liveUpdateScript(std::string_view css) {
    return styleElementReplacementScript("xqv-theme-overrides", css);
}

// Visits every scheme and slot rather than just the map's entries, so that an override cleared
// since the last save also disappears from the store.
void ThemeColorsSetting::save(platform::UserDefaults* defaults) const {
    if (!defaults) return;
    for (auto scheme : kAllThemeColorSchemes) {
        for (auto slot : kAllThemeColorSlots) {
            auto key = storageKey(scheme, slot);
            if (auto stored = hex(slot, scheme))
                defaults->setString(key, *stored);
            else
                defaults->remove(key);
        }
    }
}

ThemeColorsSetting loadThemeColors(const platform::UserDefaults* defaults) {
    ThemeColorsSetting setting;
    if (!defaults) return setting;
    for (auto scheme : kAllThemeColorSchemes) {
        for (auto slot : kAllThemeColorSlots) {
            auto stored = defaults->stringValue(storageKey(scheme, slot));
            if (stored && ThemeColorsSetting::matchesHexPattern(*stored)) setting.values[scheme][slot] = *stored;
        }
    }
    return setting;
}

// Lists keys and values alternately in flat arrays. The maps are ordered, so equal settings encode
// to the same JSON.
nlohmann::json encodeThemeColors(const ThemeColorsSetting& setting) {
    auto pairs = nlohmann::json::array();
    for (const auto& [scheme, slots] : setting.values) {
        auto slotPairs = nlohmann::json::array();
        for (const auto& [slot, hex] : slots) {
            slotPairs.push_back(rawValue(slot));
            slotPairs.push_back(hex);
        }
        pairs.push_back(rawValue(scheme));
        pairs.push_back(std::move(slotPairs));
    }
    return {{"values", std::move(pairs)}};
}

std::optional<ThemeColorsSetting> decodeThemeColors(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    auto pairs = json.find("values");
    // The even size checked here, and again for the slot lists, is what keeps the i + 1 and j + 1
    // accesses in range.
    if (pairs == json.end() || !pairs->is_array() || pairs->size() % 2 != 0) return std::nullopt;
    ThemeColorsSetting setting;
    for (std::size_t i = 0; i < pairs->size(); i += 2) {
        const auto& schemeName = (*pairs)[i];
        const auto& slotPairs = (*pairs)[i + 1];
        if (!schemeName.is_string() || !slotPairs.is_array() || slotPairs.size() % 2 != 0) return std::nullopt;
        auto scheme = themeColorSchemeFromRawValue(schemeName.get_ref<const std::string&>());
        if (!scheme) return std::nullopt;
        auto& slots = setting.values[*scheme];
        // If a scheme occurs twice, the later list replaces the earlier one instead of merging
        // with it. For a repeated slot the last string wins.
        slots.clear();
        for (std::size_t j = 0; j < slotPairs.size(); j += 2) {
            const auto& slotName = slotPairs[j];
            const auto& hex = slotPairs[j + 1];
            if (!slotName.is_string() || !hex.is_string()) return std::nullopt;
            auto slot = themeColorSlotFromRawValue(slotName.get_ref<const std::string&>());
            if (!slot) return std::nullopt;
            slots[*slot] = hex.get<std::string>();
        }
    }
    return setting;
}

std::optional<render::MarkdownHTML::ThemeOverrides> makeThemeOverrides(const ThemeColorsSetting& setting) {
    using Slot = ThemeColorSlot;
    using Scheme = ThemeColorScheme;
    // The initialiser is positional, light before dark for each slot, so its order must match the
    // field order of ThemeOverrides.
    render::MarkdownHTML::ThemeOverrides overrides{
        setting.hex(Slot::codeBlockBackground, Scheme::light), setting.hex(Slot::codeBlockBackground, Scheme::dark),
        setting.hex(Slot::windowBackground, Scheme::light),    setting.hex(Slot::windowBackground, Scheme::dark),
        setting.hex(Slot::textColor, Scheme::light),           setting.hex(Slot::textColor, Scheme::dark),
        setting.hex(Slot::linkColor, Scheme::light),           setting.hex(Slot::linkColor, Scheme::dark),
    };
    if (overrides == render::MarkdownHTML::ThemeOverrides{}) return std::nullopt;
    return overrides;
}

}  // namespace sorvane::preview
