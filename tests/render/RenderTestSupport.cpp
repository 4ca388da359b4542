/*
 * Renders Markdown for the tests in one pass: the text is parsed, the formatter gets its settings
 * and source lines, and the visit then fills its result.
 */
#include "RenderTestSupport.h"

#include "render/EscapingHTMLFormatter.h"
#include "render/MarkdownParser.h"

namespace sorvane::render::test {

std::string formatMarkdown(std::string_view markdown, const FormatSettings& settings)
{
    const MarkdownDocument document = parseMarkdown(markdown);
    EscapingHTMLFormatter formatter;
    formatter.sourceLineOffset = settings.sourceLineOffset;
    formatter.highlightsCode = settings.highlightsCode;
    formatter.sourceLines = splitSourceLines(markdown);
    formatter.parsedSourceLines = formatter.sourceLines;
    formatter.detectsBareURLs = settings.detectsBareURLs;
    formatter.strictLineBreaks = settings.strictLineBreaks;
    formatter.codeHighlighter = settings.highlighter;
    formatter.visitDocument(document.get());
    // The result is a member, not a local, so without std::move it would be copied.
    return std::move(formatter.result);
}

}  // namespace sorvane::render::test
