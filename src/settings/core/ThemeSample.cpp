/*
 * Computes what the theme customiser shows: the sample page's spacing, texts and colours, and the
 * tables that describe its sliders, colour rows and colour wells. Layout values become point sizes
 * based on the sample's font size and base margin. Colours come from the draft's overrides with
 * the slot's default as fallback, by one path for both the wells and the sample. The functions
 * change nothing in the settings; their results depend on their arguments and the localised
 * strings.
 */
#include "settings/core/ThemeSample.h"

#include "platform/l10n/Localization.h"

#include <charconv>
#include <cmath>

namespace sorvane::settings {

SampleMetrics sampleMetrics(const preview::ReaderLayoutSetting& layout)
{
    // Without customising, the layout's own numbers are ignored. The extra line spacing is 18 / 2
    // = 9 points, the same as a customised line spacing of 1.5 gives below.
    if (!layout.isCustomized) return {0, kSampleParagraphSize / 2, kSampleBaseMargin};
    SampleMetrics metrics;
    // The percentage is taken of the font size: 10 gives 10 / 100 * 18 = 1.8 points, and a
    // negative value tightens the letters.
    metrics.letterSpacing = layout.characterSpacingPercent / 100 * kSampleParagraphSize;
    metrics.extraLineSpacing = (layout.lineSpacing - 1) * kSampleParagraphSize;
    // Negative margins add nothing, so the side margin never falls below the base of 28. Positive
    // ones are scaled and cut to a whole number: 25 gives 22.5, then 22, for a side margin of 50.
    const double margin = layout.marginsPercent >= 0 ? std::trunc(layout.marginsPercent * 0.9) : 0;
    metrics.sideMargin = kSampleBaseMargin + margin;
    return metrics;
}

const std::array<std::string, 2>& sampleParagraphs()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls reuse the strings looked up then.
    static const std::array<std::string, 2> paragraphs = {
        SV_L10N("The team looking after our recommendation system has been spiking out some new algorithms, and the "
                "results are promising enough that we are planning to put them in front of readers next month. Long "
                "paragraphs are what make a reading face show its character: the rhythm of the lines, how the "
                "spacing settles, where the eye lands when it returns from the end of one line to the start of the "
                "next.",
                "Theme customiser sample paragraph"),
        SV_L10N("Nothing you change here reaches your open documents until you tap the check mark, so try a few faces "
                "and spacings, then close with the cross to leave everything exactly as you found it. The sample "
                "keeps going past the bottom of this panel, the way a page would, so the measure and the margins "
                "have somewhere to show themselves before you commit to them.",
                "Theme customiser sample paragraph"),
    };
    return paragraphs;
}

preview::ThemeColor wellColor(const preview::ThemeColorsSetting& colors, preview::ThemeColorSlot slot,
                              preview::ThemeColorScheme scheme)
{
    if (auto color = colors.color(slot, scheme)) return *color;
    return preview::defaultColor(slot, scheme == preview::ThemeColorScheme::dark);
}

preview::ThemeColor sampleColor(const preview::ThemeColorsSetting& colors, preview::ThemeColorSlot slot, bool isDark)
{
    return wellColor(colors, slot, isDark ? preview::ThemeColorScheme::dark : preview::ThemeColorScheme::light);
}

std::vector<LayoutSlider> layoutSliders()
{
    using L = preview::ReaderLayoutSetting;
    // Each row names its layout field by member pointer, so one piece of slider code can serve all
    // four. Bounds are in the field's own unit: a factor for line spacing, percent for the rest.
    return {
        {SV_L10N("Line Spacing", "Theme customiser slider"), "format-justify-fill-symbolic", &L::lineSpacing, 1, 2,
         false},
        {SV_L10N("Character Spacing", "Theme customiser slider"), "format-indent-more-symbolic",
         &L::characterSpacingPercent, -5, 12, true},
        {SV_L10N("Word Spacing", "Theme customiser slider"), "text-x-generic-symbolic", &L::wordSpacingPercent,
         -10, 25, true},
        {SV_L10N("Margins", "Theme customiser slider"), "view-paged-symbolic", &L::marginsPercent, -100, 100,
         true},
    };
}

std::string wholePercentText(double value)
{
    // NaN and the infinities have no integer value, and converting them would be undefined, so
    // they are answered first.
    if (!std::isfinite(value)) return "0%";
    // Going through an integer also loses a negative zero: -0.4 is cut to -0.0 and shown as "0%",
    // not "-0%".
    const auto whole = static_cast<long long>(std::trunc(value));
    return std::to_string(whole) + "%";
}

std::string twoDecimalsText(double value)
{
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    // A number too long for the buffer, such as 1e100, ends up here.
    if (error != std::errc{}) return "0.00";
    std::string text(buffer, end);
    // A small negative value such as -0.004 rounds to "-0.00"; the sign is dropped so that zero
    // has one spelling.
    return text == "-0.00" ? "0.00" : text;
}

std::string sliderValueText(const LayoutSlider& slider, double value)
{
    return slider.isPercent ? wholePercentText(value) : twoDecimalsText(value);
}

std::vector<ColorRow> colorRows()
{
    using S = preview::ThemeColorSlot;
    return {
        {SV_L10N("Window background", "Theme customiser colour"), S::windowBackground},
        {SV_L10N("Code block background", "Theme customiser colour"), S::codeBlockBackground},
        {SV_L10N("Text", "Theme customiser colour"), S::textColor},
        {SV_L10N("Link", "Theme customiser colour"), S::linkColor},
    };
}

std::vector<ColorWell> colorWells(preview::AppearanceMode committedAppearance)
{
    switch (committedAppearance) {
    case preview::AppearanceMode::light: return {{preview::ThemeColorScheme::light, std::nullopt}};
    case preview::AppearanceMode::dark: return {{preview::ThemeColorScheme::dark, std::nullopt}};
    case preview::AppearanceMode::automatic: break;
    }
    // Automatic leaves the switch and gets both wells, captioned because two wells side by side
    // need telling apart.
    return {{preview::ThemeColorScheme::light, SV_L10N("Light", "Theme customiser colour scheme")},
            {preview::ThemeColorScheme::dark, SV_L10N("Dark", "Theme customiser colour scheme")}};
}

std::string colorsFooter(preview::AppearanceMode committedAppearance)
{
    if (committedAppearance == preview::AppearanceMode::automatic)
        return SV_L10N("Each color has a separate value for the Light and Dark appearance. Picking the default color "
                       "removes the override.",
                       "Theme customiser colours footer");
    return SV_L10N("Colors apply to the current appearance. Start with Original and choose Automatic to set Light and "
                   "Dark separately.",
                   "Theme customiser colours footer");
}

}  // namespace sorvane::settings
