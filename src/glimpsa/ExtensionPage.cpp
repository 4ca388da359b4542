/*
 * Turns Markdown into a finished HTML page, with helpers for choosing its appearance and adding
 * space below it. The text is made valid UTF-8 first, and the layout then receives the article
 * built from it, the same text and the settings.
 */
#include "glimpsa/ExtensionPage.h"

#include "platform/text/Utf8.h"
#include "render/page/PageLayout.h"

namespace sorvane::glimpsa {

std::string buildQuickLookPage(std::string_view givenMarkdown, bool isDark, const platform::UserDefaults* suite)
{
    // Declared outside the `if` because `markdown` may point into it until `layoutPage` returns.
    std::string repaired;
    std::string_view markdown = givenMarkdown;
    if (!platform::isValidUtf8(markdown)) {
        repaired = platform::sanitizeUtf8(markdown);
        markdown = repaired;
    }
    using namespace render::MarkdownHTML;
    const PageReaderSettings settings = PageReaderSettings::read(suite);
    const PageArticle article = buildPageArticle(markdown, settings.strictLineBreaks);
    PageLayoutOptions options = PageLayoutOptions::standalone(std::nullopt);
    options.colorScheme = isDark ? "dark" : "light";
    return layoutPage(options, article, markdown, settings);
}

bool isDarkAppearance(preview::AppearanceMode mode, const SystemPrefersDark& systemPrefersDark)
{
    switch (mode) {
    case preview::AppearanceMode::light: return false;
    case preview::AppearanceMode::dark: return true;
    // Calling an empty `std::function` would throw, hence the test before the call.
    case preview::AppearanceMode::automatic: return systemPrefersDark && systemPrefersDark();
    }
    return false;
}

std::string withBottomSpacing(std::string_view page)
{
    static constexpr std::string_view kHead = "<head>";
    // Standing first in the head, a plain `body` selector would lose to a later `body` rule; `html
    // body` is more specific and outranks it.
    static constexpr std::string_view kSpacing =
        "\n<style>\nhtml body {\n    padding-bottom: calc(44px + env(safe-area-inset-bottom));\n}\n</style>";
    const std::size_t at = page.find(kHead);
    if (at == std::string_view::npos) return std::string(page);
    std::string out;
    out.reserve(page.size() + kSpacing.size());
    out.append(page.substr(0, at + kHead.size()));
    out.append(kSpacing);
    out.append(page.substr(at + kHead.size()));
    return out;
}

}  // namespace sorvane::glimpsa
