/*
 * Turns the chosen text alignment into a style element for the page and keeps the choice in a
 * defaults store. The automatic setting stands for no intervention throughout: it yields no CSS,
 * it is stored as an absent key, and unreadable stored text falls back to it.
 */
#include "render/settings/TextAlignmentSetting.h"

#include "platform/l10n/Localization.h"

namespace sorvane::preview {
namespace {
constexpr std::string_view kTextAlignmentKey = "Sorvane.textAlignment";

// The raw-value lookup searches this list, so an alignment missing here could be written but not
// read back.
constexpr TextAlignmentSetting kAll[] = {TextAlignmentSetting::automatic, TextAlignmentSetting::left,
                                         TextAlignmentSetting::center, TextAlignmentSetting::right,
                                         TextAlignmentSetting::justified};

// Kept apart from rawValue() because the two differ: the stored word is "justified", while CSS
// expects "justify".
std::string_view cssKeyword(TextAlignmentSetting alignment) {
    switch (alignment) {
    case TextAlignmentSetting::automatic: return {};
    case TextAlignmentSetting::left: return "left";
    case TextAlignmentSetting::center: return "center";
    case TextAlignmentSetting::right: return "right";
    case TextAlignmentSetting::justified: return "justify";
    }
    return {};
}
}  // namespace

std::string_view rawValue(TextAlignmentSetting alignment) {
    switch (alignment) {
    case TextAlignmentSetting::automatic: return "automatic";
    case TextAlignmentSetting::left: return "left";
    case TextAlignmentSetting::center: return "center";
    case TextAlignmentSetting::right: return "right";
    case TextAlignmentSetting::justified: return "justified";
    }
    return "automatic";
}

// The comparison is exact, so "Left" or "justify" gives nothing.
std::optional<TextAlignmentSetting> textAlignmentFromRawValue(std::string_view raw) {
    for (auto alignment : kAll)
        if (rawValue(alignment) == raw) return alignment;
    return std::nullopt;
}

std::string title(TextAlignmentSetting alignment) {
    switch (alignment) {
    case TextAlignmentSetting::automatic: return SV_L10N("Automatic", "Text alignment");
    case TextAlignmentSetting::left: return SV_L10N("Left", "Text alignment");
    case TextAlignmentSetting::center: return SV_L10N("Center", "Text alignment");
    case TextAlignmentSetting::right: return SV_L10N("Right", "Text alignment");
    case TextAlignmentSetting::justified: return SV_L10N("Justified", "Text alignment");
    }
    return {};
}

std::string css(TextAlignmentSetting alignment) {
    if (alignment == TextAlignmentSetting::automatic) return {};
    std::string style;
    style += "<style>\n";
    // The rule names individual text blocks and excludes those the author aligned, by a center
    // element, an align attribute or an inline text-align, whether on the block or on an ancestor.
    // The "i" flag makes the style match ignore case.
    style += "article.markdown-body :is(p, li, dt, dd, h1, h2, h3, h4, h5, h6):not(\n";
    style += "    center *, [align], [align] *, [style*=\"text-align\" i], [style*=\"text-align\" i] *,\n";
    style += "    table *, pre *, .mermaid *, .katex *\n";
    style += ") {\n";
    style += "    text-align: ";
    style += cssKeyword(alignment);
    style += ";\n";
    // With justified text, auto keeps the last line of a paragraph at the start edge instead of
    // stretching it.
    style += "    text-align-last: auto;\n";
    style += "}\n";
    style += "/* A fenced block nested inside an aligned list must not inherit it. */\n";
    // Alignment is inherited, so a code block inside a centred list item would be centred too;
    // this second rule resets it to start. Blocks under author alignment are left out again, so
    // they keep inheriting that.
    style += "article.markdown-body :is(pre, .md-code-wrap):not(center *, [align], [align] *, "
             "[style*=\"text-align\" i], [style*=\"text-align\" i] *) {\n";
    style += "    text-align: start;\n";
    style += "    text-align-last: auto;\n";
    style += "}\n";
    style += "</style>";
    return style;
}

TextAlignmentSetting currentTextAlignment(const platform::UserDefaults* defaults) {
    if (!defaults) return TextAlignmentSetting::automatic;
    auto stored = defaults->stringValue(kTextAlignmentKey);
    if (!stored) return TextAlignmentSetting::automatic;
    return textAlignmentFromRawValue(*stored).value_or(TextAlignmentSetting::automatic);
}

void storeTextAlignment(TextAlignmentSetting alignment, platform::UserDefaults* defaults) {
    if (!defaults) return;
    if (alignment == TextAlignmentSetting::automatic)
        defaults->remove(kTextAlignmentKey);
    else
        defaults->setString(kTextAlignmentKey, rawValue(alignment));
}

}  // namespace sorvane::preview
