/*
 * Maps each document font to its stored text, its localised title and its CSS font stack, and
 * keeps the chosen font in a defaults store. Reading goes from the stored string through the
 * raw-value lookup to a font, and whatever fails on the way ends at the system font. Writing
 * leaves no key for the system font, so an absent key and the default mean the same.
 */
#include "render/settings/DocumentFontSetting.h"

#include "platform/l10n/Localization.h"

namespace sorvane::preview {
namespace {
constexpr std::string_view kDocumentFontKey = "Sorvane.documentFont";
}

// These strings are what the store holds, so changing one makes choices already saved under it
// read back as the system font.
std::string_view rawValue(DocumentFontSetting font) {
    switch (font) {
    case DocumentFontSetting::system: return "system";
    case DocumentFontSetting::athelas: return "athelas";
    case DocumentFontSetting::avenirNext: return "avenirNext";
    case DocumentFontSetting::charter: return "charter";
    case DocumentFontSetting::georgia: return "georgia";
    case DocumentFontSetting::iowan: return "iowan";
    case DocumentFontSetting::newYork: return "newYork";
    case DocumentFontSetting::palatino: return "palatino";
    case DocumentFontSetting::rounded: return "rounded";
    case DocumentFontSetting::seravek: return "seravek";
    case DocumentFontSetting::timesNewRoman: return "timesNewRoman";
    case DocumentFontSetting::monospace: return "monospace";
    }
    // Reached only by a value outside the enumerators, such as a cast integer; the switch has no
    // default label, so compilers can warn when a new font lacks a case.
    return "system";
}

// Searches the font list and compares with rawValue(), so the two directions cannot disagree. The
// match is exact: "georgia" is found, "Georgia" is not. A font left out of kAllDocumentFonts could
// be stored but not read back.
std::optional<DocumentFontSetting> documentFontFromRawValue(std::string_view raw) {
    for (auto font : kAllDocumentFonts)
        if (rawValue(font) == raw) return font;
    return std::nullopt;
}

std::string title(DocumentFontSetting font) {
    switch (font) {
    case DocumentFontSetting::system: return SV_L10N("Original", "Document font");
    case DocumentFontSetting::athelas: return SV_L10N("Athelas", "Document font");
    case DocumentFontSetting::avenirNext: return SV_L10N("Avenir Next", "Document font");
    case DocumentFontSetting::charter: return SV_L10N("Charter", "Document font");
    case DocumentFontSetting::georgia: return SV_L10N("Georgia", "Document font");
    case DocumentFontSetting::iowan: return SV_L10N("Iowan", "Document font");
    case DocumentFontSetting::newYork: return SV_L10N("New York", "Document font");
    case DocumentFontSetting::palatino: return SV_L10N("Palatino", "Document font");
    case DocumentFontSetting::rounded: return SV_L10N("SF Rounded", "Document font");
    case DocumentFontSetting::seravek: return SV_L10N("Seravek", "Document font");
    case DocumentFontSetting::timesNewRoman: return SV_L10N("Times New Roman", "Document font");
    case DocumentFontSetting::monospace: return SV_L10N("Monospace", "Document font");
    }
    return {};
}

// Each stack ends in a generic family, so text still gets a fitting font where the named ones are
// not installed. Names with spaces carry CSS quotes, which is why the literals are raw strings.
std::string_view cssFontStack(DocumentFontSetting font) {
    switch (font) {
    case DocumentFontSetting::system:
        return R"(-apple-system, BlinkMacSystemFont, "SF Pro Text", system-ui, sans-serif)";
    case DocumentFontSetting::athelas: return R"(Athelas, ui-serif, Georgia, serif)";
    case DocumentFontSetting::avenirNext: return R"("Avenir Next", Avenir, -apple-system, system-ui, sans-serif)";
    case DocumentFontSetting::charter: return R"(Charter, ui-serif, Georgia, serif)";
    case DocumentFontSetting::georgia: return R"(Georgia, ui-serif, serif)";
    case DocumentFontSetting::iowan: return R"("Iowan Old Style", ui-serif, Georgia, serif)";
    // The generic ui-serif comes first here because on Apple systems it resolves to New York; the
    // quoted name and the other serifs are fallbacks.
    case DocumentFontSetting::newYork: return R"(ui-serif, "New York", "Iowan Old Style", Georgia, serif)";
    case DocumentFontSetting::palatino: return R"(Palatino, "Palatino Linotype", ui-serif, Georgia, serif)";
    case DocumentFontSetting::rounded: return R"(ui-rounded, "SF Pro Rounded", -apple-system, system-ui, sans-serif)";
    case DocumentFontSetting::seravek: return R"(Seravek, -apple-system, system-ui, sans-serif)";
    case DocumentFontSetting::timesNewRoman: return R"("Times New Roman", Times, serif)";
    case DocumentFontSetting::monospace: return R"(ui-monospace, "SF Mono", Menlo, monospace)";
    }
    return {};
}

DocumentFontSetting currentDocumentFont(const platform::UserDefaults* defaults) {
    if (!defaults) return DocumentFontSetting::system;
    auto stored = defaults->stringValue(kDocumentFontKey);
    if (!stored) return DocumentFontSetting::system;
    // Earlier releases offered one serif choice; it became New York.
    if (*stored == "serif") return DocumentFontSetting::newYork;
    // Unknown text, for example a font name this build does not list, gives the system font and
    // leaves the stored value untouched.
    return documentFontFromRawValue(*stored).value_or(DocumentFontSetting::system);
}

void storeDocumentFont(DocumentFontSetting font, platform::UserDefaults* defaults) {
    if (!defaults) return;
    if (font == DocumentFontSetting::system)
        defaults->remove(kDocumentFontKey);
    else
        defaults->setString(kDocumentFontKey, rawValue(font));
}

}  // namespace sorvane::preview
