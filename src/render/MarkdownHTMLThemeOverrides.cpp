/*
 * Builds a small stylesheet from optional colours. css() visits the fields in a fixed order, and
 * each value goes through validColor, so an absent or malformed colour adds no rule. Text, link
 * and code colours set custom properties, while page backgrounds are set on the root element
 * directly. The collected rules are joined by line feeds inside one media block.
 */
#include "render/MarkdownHTMLThemeOverrides.h"

#include <cctype>
#include <vector>

namespace sorvane::render::MarkdownHTML {
namespace {

// Null covers both an absent and a malformed value. Colours are pasted into the CSS without
// escaping, so each must pass here first. The pointer refers to the caller's optional.
const std::string* validColor(const std::optional<std::string>& value) {
    return value && isHexColor(*value) ? &*value : nullptr;
}

// A light value applies to the root; a dark one both when the page forces the
// dark palette and, through the media query, when the system is dark and the
// page does not force light.
void addLight(std::vector<std::string>& rules, const std::optional<std::string>& value, const char* property) {
    if (const std::string* v = validColor(value)) rules.push_back(std::string(":root { ") + property + ": " + *v + "; }");
}

void addDark(std::vector<std::string>& rules, const std::optional<std::string>& value, const char* property) {
    const std::string* v = validColor(value);
    if (!v) return;
    // The attribute test makes both dark selectors more specific than a plain ":root", so they win
    // over the light rule whatever the order.
    rules.push_back(std::string(":root[data-xqv-color-scheme=\"dark\"] { ") + property + ": " + *v + "; }");
    rules.push_back(std::string("@media (prefers-color-scheme: dark) {\n    :root:not([data-xqv-color-scheme=\"light\"]) { ") +
                    property + ": " + *v + "; }\n}");
}

}  // namespace

bool isHexColor(const std::string& value) {
    // The size test comes first so that value[0] exists; "#fff" fails it with size 4.
    if ((value.size() != 7 && value.size() != 9) || value[0] != '#') return false;
    for (size_t i = 1; i < value.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(value[i]))) return false;
    return true;
}

std::string ThemeOverrides::css() const {
    std::vector<std::string> rules;
    addLight(rules, lightCodeBackground, "--code-bg");
    addDark(rules, darkCodeBackground, "--code-bg");
    addLight(rules, lightText, "--text");
    addDark(rules, darkText, "--text");
    addLight(rules, lightLink, "--link");
    addDark(rules, darkLink, "--link");
    if (const std::string* v = validColor(lightPageBackground)) rules.push_back("html { background: " + *v + "; }");
    if (const std::string* v = validColor(darkPageBackground)) {
        rules.push_back(":root[data-xqv-color-scheme=\"dark\"] { background: " + *v + "; }");
        rules.push_back("@media (prefers-color-scheme: dark) {\n    html:not([data-xqv-color-scheme=\"light\"]) { background: " +
                        *v + "; }\n}");
    }
    if (rules.empty()) return {};
    std::string css = "@media screen {\n";
    for (size_t i = 0; i < rules.size(); ++i) {
        if (i) css += '\n';
        css += rules[i];
    }
    css += "\n}";
    return css;
}

}  // namespace sorvane::render::MarkdownHTML
