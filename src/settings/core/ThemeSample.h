#pragma once

#include "preview/core/AppearanceMode.h"
#include "preview/core/ThemeColorsSetting.h"
#include "render/settings/ReaderLayoutSetting.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::settings {

// ---- The customiser's sample page -------------------------------------------

/// The sample's paragraph font size, in points.
inline constexpr double kSampleParagraphSize = 18;
/// The sample's side margin before the layout's margins are added.
inline constexpr double kSampleBaseMargin = 28;

/// How the sample sets its paragraphs for a layout. Without customising the
/// sample shows neutral values, whatever numbers the layout holds; word
/// spacing is never shown.
struct SampleMetrics {
    /// Extra space between letters, in points.
    double letterSpacing = 0;
    /// Extra space between lines, in points.
    double extraLineSpacing = 0;
    /// The paragraph block's left and right margin, in points.
    double sideMargin = kSampleBaseMargin;
    bool operator==(const SampleMetrics&) const = default;
};

SampleMetrics sampleMetrics(const preview::ReaderLayoutSetting& layout);

/// The two sample paragraphs, localised.
const std::array<std::string, 2>& sampleParagraphs();

/// The sample's colour of a slot: the override for the scheme the sheet is
/// drawn in, else the slot's default.
preview::ThemeColor sampleColor(const preview::ThemeColorsSetting& colors, preview::ThemeColorSlot slot, bool isDark);

// ---- Layout sliders ---------------------------------------------------------

/// One slider of the layout section.
struct LayoutSlider {
    std::string caption;
    /// The themed icon beside the slider.
    std::string_view iconName;
    double preview::ReaderLayoutSetting::*field;
    double lowerBound;
    double upperBound;
    /// Percent values are shown whole; line spacing with two decimals.
    bool isPercent;
};

/// Line spacing, character spacing, word spacing and margins, in that order.
std::vector<LayoutSlider> layoutSliders();

/// The value cut toward zero, then "%": -4.7 gives "-4%", 0.4 "0%".
std::string wholePercentText(double value);
/// Two decimals, whatever the locale: 1.5 gives "1.50".
std::string twoDecimalsText(double value);
/// The text a slider shows for `value`.
std::string sliderValueText(const LayoutSlider& slider, double value);

// ---- Colour rows ------------------------------------------------------------

struct ColorRow {
    std::string label;
    preview::ThemeColorSlot slot;
};

/// Window background, code block background, text and link; the editor's
/// background has no row.
std::vector<ColorRow> colorRows();

/// One colour well of a row: its scheme and the caption beside it (none
/// when the row has a single well).
struct ColorWell {
    preview::ThemeColorScheme scheme;
    std::optional<std::string> caption;
    bool operator==(const ColorWell&) const = default;
};

/// The wells a colour row shows for the committed appearance: one for a
/// fixed light or dark appearance, both captioned for automatic.
std::vector<ColorWell> colorWells(preview::AppearanceMode committedAppearance);

/// The colour section's footer for the committed appearance.
std::string colorsFooter(preview::AppearanceMode committedAppearance);

/// The colour a well shows: the draft's override, else the slot's default.
preview::ThemeColor wellColor(const preview::ThemeColorsSetting& colors, preview::ThemeColorSlot slot,
                              preview::ThemeColorScheme scheme);

}  // namespace sorvane::settings
