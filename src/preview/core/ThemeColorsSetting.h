#pragma once

#include "platform/defaults/UserDefaults.h"
#include "render/MarkdownHTMLThemeOverrides.h"

#include <nlohmann/json.hpp>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::preview {

// ---- Schemes, slots and colours ---------------------------------------------

enum class ThemeColorScheme { light, dark };
inline constexpr std::array<ThemeColorScheme, 2> kAllThemeColorSchemes = {ThemeColorScheme::light,
                                                                          ThemeColorScheme::dark};

/// The colours of the reading look that the user can override.
enum class ThemeColorSlot { windowBackground, editorBackground, codeBlockBackground, textColor, linkColor };
inline constexpr std::array<ThemeColorSlot, 5> kAllThemeColorSlots = {
    ThemeColorSlot::windowBackground, ThemeColorSlot::editorBackground, ThemeColorSlot::codeBlockBackground,
    ThemeColorSlot::textColor, ThemeColorSlot::linkColor};

/// Raw values are the case names.
std::string_view rawValue(ThemeColorScheme scheme);
std::string_view rawValue(ThemeColorSlot slot);
std::optional<ThemeColorScheme> themeColorSchemeFromRawValue(std::string_view raw);
std::optional<ThemeColorSlot> themeColorSlotFromRawValue(std::string_view raw);

/// An sRGB colour, each component from 0 to 1.
struct ThemeColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const ThemeColor&) const = default;
};

/// The built-in colour of a slot for the light or the dark appearance.
ThemeColor defaultColor(ThemeColorSlot slot, bool isDark);

// ---- The overrides ----------------------------------------------------------

/// The user's colour overrides, per scheme and slot, as hex strings. A
/// missing entry means the slot's default applies; the empty value overrides
/// nothing.
struct ThemeColorsSetting {
    std::map<ThemeColorScheme, std::map<ThemeColorSlot, std::string>> values;

    bool operator==(const ThemeColorsSetting&) const = default;

    /// "^#[0-9a-fA-F]{6}([0-9a-fA-F]{2})?$": RRGGBB with an optional alpha.
    static constexpr std::string_view hexPattern = "^#[0-9a-fA-F]{6}([0-9a-fA-F]{2})?$";
    static bool matchesHexPattern(std::string_view text);

    /// The stored string, unchanged, or nothing.
    std::optional<std::string> hex(ThemeColorSlot slot, ThemeColorScheme scheme) const;
    /// The stored string when it matches the hex pattern.
    std::optional<std::string> validHex(ThemeColorSlot slot, ThemeColorScheme scheme) const;
    /// The colour of the stored string, or nothing when there is none or it
    /// does not match; callers fall back to defaultColor().
    std::optional<ThemeColor> color(ThemeColorSlot slot, ThemeColorScheme scheme) const;

    /// Stores a chosen colour as six-digit hex; a colour whose hex equals the
    /// slot's default removes the override instead (alpha is not compared).
    void setColor(const ThemeColor& color, ThemeColorSlot slot, ThemeColorScheme scheme);
    /// Stores a string that matches the pattern unchanged; nothing or any
    /// other string removes the override.
    void setHex(const std::optional<std::string>& hex, ThemeColorSlot slot, ThemeColorScheme scheme);

    /// The colour of "#RRGGBB" or "#RRGGBBAA", or nothing.
    static std::optional<ThemeColor> colorFromHex(std::string_view hex);
    /// "#RRGGBB" in upper case, alpha dropped, components clamped to 0...1;
    /// nothing for a component that is not a number.
    static std::optional<std::string> hexString(const ThemeColor& color);

    /// The editor page's lines for one scheme (the background line always).
    std::string css(ThemeColorScheme scheme) const;
    /// The editor page's override CSS: the light lines, then the dark lines
    /// inside a prefers-color-scheme media block.
    std::string css() const;
    /// The page script that puts `css` into the theme-override style element
    /// of a page already shown.
    static std::string liveUpdateScript(std::string_view css);

    /// Writes all ten "Sorvane.themeColor.<scheme>.<slot>" keys: an entry as
    /// its string (unchecked), no entry as a removal. Nothing without a store.
    void save(platform::UserDefaults* defaults) const;
};

/// The stored overrides; strings that do not match the hex pattern (and
/// non-strings) are dropped. The empty setting for a null store. Any thread.
ThemeColorsSetting loadThemeColors(const platform::UserDefaults* defaults);

/// The encoded form: {"values": [scheme, [slot, hex, ...], ...]}.
nlohmann::json encodeThemeColors(const ThemeColorsSetting& setting);
/// Decodes the encoded form in any pair order; an odd-length list, an unknown
/// scheme or slot, or a non-string fails. Hex strings are not checked.
std::optional<ThemeColorsSetting> decodeThemeColors(const nlohmann::json& json);

/// The preview page's overrides of a setting (stored strings, unchecked), or
/// nothing when no preview slot is set; the editor background has no
/// counterpart in the preview.
std::optional<render::MarkdownHTML::ThemeOverrides> makeThemeOverrides(const ThemeColorsSetting& setting);

}  // namespace sorvane::preview
