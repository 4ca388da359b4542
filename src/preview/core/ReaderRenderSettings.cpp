/*
 * Collects the settings that shape the page from two stores and reduces them to one text. The
 * overload without arguments fetches the stores, the other reads each setting, and fingerprint()
 * joins the values in a fixed order. Snapshot metadata is compared for exact equality, so changing
 * that order or a value's spelling makes stored pictures stop matching.
 */
#include "preview/core/ReaderRenderSettings.h"

#include "platform/text/NumberFormatting.h"
#include "preview/core/ThemeColorsSetting.h"
#include "render/settings/SharedDefaults.h"
#include "render/settings/StrictLineBreaksSetting.h"

#include <cmath>

namespace sorvane::preview {
namespace {

// Compact, keys sorted, numbers in their shortest form without a trailing
// ".0"; written by hand because the JSON library keeps the ".0". Nothing when
// a number is not finite, which JSON cannot hold.
std::optional<std::string> fingerprintJSON(const ReaderLayoutSetting& layout) {
    // One value that is not finite drops the whole layout, and fingerprint() then leaves that part
    // empty.
    for (double value : {layout.characterSpacingPercent, layout.lineSpacing, layout.marginsPercent,
                         layout.wordSpacingPercent})
        if (!std::isfinite(value)) return std::nullopt;
    auto flag = [](bool value) { return value ? "true" : "false"; };
    std::string json = "{";
    json += std::string("\"boldText\":") + flag(layout.boldText);
    json += ",\"characterSpacingPercent\":" + platform::formatShortest(layout.characterSpacingPercent);
    json += std::string(",\"isCustomized\":") + flag(layout.isCustomized);
    json += ",\"lineSpacing\":" + platform::formatShortest(layout.lineSpacing);
    json += ",\"marginsPercent\":" + platform::formatShortest(layout.marginsPercent);
    json += ",\"wordSpacingPercent\":" + platform::formatShortest(layout.wordSpacingPercent);
    json += "}";
    return json;
}

}  // namespace

ReaderRenderSettings ReaderRenderSettings::current(const platform::UserDefaults* standard,
                                                   const platform::UserDefaults* suite) {
    ReaderRenderSettings settings;
    settings.contentWidth = currentContentWidth(standard);
    settings.documentFont = currentDocumentFont(suite);
    settings.textAlignment = currentTextAlignment(suite);
    settings.strictLineBreaks = currentStrictLineBreaks(suite);
    settings.readerLayout = loadReaderLayout(suite);
    // The choice is made by store, not by key: a suite without theme colours does not fall back to
    // the standard store.
    settings.themeOverrides = makeThemeOverrides(loadThemeColors(suite ? suite : standard));
    return settings;
}

ReaderRenderSettings ReaderRenderSettings::current() {
    // The local owners keep both stores alive while the call below uses plain pointers.
    auto standard = standardDefaults();
    auto suite = sharedDefaultsSuite();
    return current(standard.get(), suite.get());
}

std::string ReaderRenderSettings::fingerprint() const {
    std::string text;
    text += rawValue(contentWidth);
    text += '|';
    text += rawValue(documentFont);
    text += '|';
    text += rawValue(textAlignment);
    text += '|';
    text += fingerprintJSON(readerLayout).value_or("");
    text += '|';
    text += strictLineBreaks ? "true" : "false";
    text += '|';
    // The separator before this part is written either way, so without overrides the text ends in
    // "|".
    if (themeOverrides) text += themeOverrides->css();
    return text;
}

}  // namespace sorvane::preview
