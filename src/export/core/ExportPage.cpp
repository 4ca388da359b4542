/*
 * Turns Markdown into a standalone HTML page: the text is repaired if needed, the reader settings
 * are read, the article is built and the page is laid out around it.
 */
#include "export/core/ExportPage.h"

#include "platform/text/Utf8.h"
#include "render/page/PageLayout.h"

namespace sorvane::exporting {

std::string exportPageHTML(std::string_view givenMarkdown, const std::optional<std::string>& assetBaseURL,
                           const platform::UserDefaults* suite)
{
    namespace page = render::MarkdownHTML;
    // The passes assume valid UTF-8; bad bytes read as U+FFFD.
    std::string repaired;
    std::string_view markdown = givenMarkdown;
    if (!platform::isValidUtf8(markdown)) {
        repaired = platform::sanitizeUtf8(markdown);
        // The view now points into the repaired string, which is declared outside this block so
        // that it lives until the layout is done.
        markdown = repaired;
    }
    const page::PageReaderSettings settings = page::PageReaderSettings::read(suite);
    const page::PageArticle article = page::buildPageArticle(markdown, settings.strictLineBreaks);
    return page::layoutPage(page::PageLayoutOptions::standalone(assetBaseURL), article, markdown, settings);
}

}  // namespace sorvane::exporting
