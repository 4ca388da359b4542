/*
 * Resolves the colour behind a document window and writes colours as style-sheet text. The full
 * lookup asks the override lookup first and adds a fallback for dark only, so callers must be
 * ready for an empty result in light. The text conversion stands apart from both and accepts
 * components outside 0 to 1.
 */
#include "document/core/WindowBackgroundColor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace sorvane::document {

namespace {

// Clamping precedes scaling, so 1.2 gives 255 and 0.5 gives lround(127.5) = 128. NaN has to be
// caught first, because clamp would let it through to lround.
int byteOf(double component) {
    if (!std::isfinite(component)) return 0;
    return int(std::lround(std::clamp(component, 0.0, 1.0) * 255));
}

}  // namespace

std::optional<preview::ThemeColor> windowBackgroundOverride(const preview::ThemeColorsSetting& colors, bool isDark) {
    return colors.color(preview::ThemeColorSlot::windowBackground,
                        isDark ? preview::ThemeColorScheme::dark : preview::ThemeColorScheme::light);
}

std::optional<preview::ThemeColor> windowBackgroundColor(const preview::ThemeColorsSetting& colors, bool isDark) {
    if (auto color = windowBackgroundOverride(colors, isDark)) return color;
    if (isDark) return preview::defaultColor(preview::ThemeColorSlot::windowBackground, true);
    return std::nullopt;
}

std::string cssColor(const preview::ThemeColor& color) {
    char alpha[32];
    // A non-finite alpha counts as opaque, whereas a non-finite colour component becomes 0.
    const double a = std::isfinite(color.alpha) ? std::clamp(color.alpha, 0.0, 1.0) : 1.0;
    auto [end, error] = std::to_chars(alpha, alpha + sizeof alpha, a, std::chars_format::fixed, 3);
    std::string text = "rgba(" + std::to_string(byteOf(color.red)) + "," + std::to_string(byteOf(color.green)) + "," +
                       std::to_string(byteOf(color.blue)) + ",";
    text.append(alpha, error == std::errc() ? end : alpha);
    text += ")";
    return text;
}

}  // namespace sorvane::document
