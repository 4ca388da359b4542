#include "render/page/MarkdownHTMLPage.h"

#include "platform/log/Logger.h"
#include "platform/text/NumberFormatting.h"
#include "platform/text/Utf8.h"
#include "render/settings/DocumentFontSetting.h"
#include "render/settings/ReaderLayoutSetting.h"
#include "render/settings/SharedDefaults.h"
#include "render/settings/StrictLineBreaksSetting.h"
#include "render/settings/TextAlignmentSetting.h"
#include "render/BareURLs.h"
#include "render/EscapingHTMLFormatter.h"
#include "render/MarkdownHTMLFootnotes.h"
#include "render/MarkdownHTMLFrontMatter.h"
#include "render/MarkdownHTMLHighlight.h"
#include "render/MarkdownHTMLMath.h"
#include "render/MarkdownHTMLRTL.h"
#include "render/MarkdownHTMLUtils.h"
#include "render/MarkdownParser.h"
#include "render/highlighter/CodeHighlighter.h"
#include "render/page/MermaidFigures.h"
#include "render/page/PageLayout.h"
#include "render/page/PageStylesheet.h"
#include "render/page/RendererScripts.h"

#ifdef SORVANE_HAVE_PAGE_SCRIPT
#include "render/pagescripts/PageScript.h"
#endif

#include <algorithm>
#include <optional>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

namespace sorvane::render::MarkdownHTML {
namespace {

const platform::Logger& perfLog()
{
    static const platform::Logger logger{platform::appSubsystem(), "perf"};
    return logger;
}

std::size_t scalarCount(std::string_view text)
{
    std::size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

const platform::RegularExpression& headingTagPattern()
{
    static const platform::RegularExpression pattern("<h([1-6])([^>]*)>");
    return pattern;
}

const platform::RegularExpression& pendingCodePattern()
{
    static const platform::RegularExpression pattern(
        R"(<pre\b[^>]*>\s*<code\b(?![^>]*\blanguage-mermaid\b)(?![^>]*\bdata-hljs-done\b)[^>]*>)");
    return pattern;
}

// Both scans below do what their pattern says without running the pattern
// engine over the whole page (it converts the subject to UTF-16 on every
// search): the delimiters are ASCII, so byte offsets serve.
std::string addHeadingIDs(std::string_view html)
{
    std::string out;
    std::size_t copied = 0;
    long long count = 0;
    for (std::size_t at = html.find("<h"); at != std::string_view::npos; at = html.find("<h", at + 1)) {
        if (at + 2 >= html.size() || html[at + 2] < '1' || html[at + 2] > '6') continue;
        const std::size_t close = html.find('>', at + 3);
        if (close == std::string_view::npos) break;
        if (out.empty()) out.reserve(html.size() + 256);
        out.append(html.substr(copied, close - copied));
        out += " id=\"md-heading-" + platform::formatInteger(count++) + "\">";
        copied = close + 1;
        at = close;
    }
    if (copied == 0) return std::string(html);
    out.append(html.substr(copied));
    return out;
}

namespace {

bool isASCIIWordByte(char c)
{
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether `tag` holds `word` with no word character on either side.
bool holdsWord(std::string_view tag, std::string_view word)
{
    for (std::size_t at = tag.find(word); at != std::string_view::npos; at = tag.find(word, at + 1)) {
        const bool before = at == 0 || !isASCIIWordByte(tag[at - 1]);
        const std::size_t end = at + word.size();
        if (before && (end == tag.size() || !isASCIIWordByte(tag[end]))) return true;
    }
    return false;
}

}  // namespace

// Whether some pre element's code element still needs colouring: what
// pendingCodePattern() finds, checked by hand at each "<pre" (one pattern
// search per block made a finished page of many blocks slow). A stretch with
// non-ASCII bytes, where word and space classes are Unicode's, goes to the
// pattern.
bool hasPendingCode(std::string_view html)
{
    // memmem: a search led by "<" would stop at every tag of the page.
    const auto findPre = [&](std::size_t from) {
        static constexpr std::string_view kPre = "<pre";
        if (from >= html.size()) return std::string_view::npos;
        const void* found = memmem(html.data() + from, html.size() - from, kPre.data(), kPre.size());
        return found ? static_cast<std::size_t>(static_cast<const char*>(found) - html.data()) : std::string_view::npos;
    };
    for (std::size_t at = findPre(0); at != std::string_view::npos; at = findPre(at + 1)) {
        const std::size_t first = html.find('>', at);
        if (first == std::string_view::npos) return false;
        const std::size_t second = html.find('>', first + 1);
        if (second == std::string_view::npos) return false;
        const std::string_view stretch = html.substr(at, second + 1 - at);
        if (std::any_of(stretch.begin(), stretch.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
            if (pendingCodePattern().search(stretch)) return true;
            continue;
        }
        if (stretch.size() > 4 && isASCIIWordByte(stretch[4])) continue;
        std::size_t i = first - at + 1;
        while (i < stretch.size() && (stretch[i] == ' ' || (stretch[i] >= '\t' && stretch[i] <= '\r'))) ++i;
        if (stretch.substr(i, 5) != "<code") continue;
        i += 5;
        if (i < stretch.size() && isASCIIWordByte(stretch[i])) continue;
        // The code tag runs to the next ">"; a tag that closes after the
        // stretch cannot be matched from here either.
        const std::string_view tag = stretch.substr(i, stretch.size() - 1 - i);
        if (tag.find('>') != std::string_view::npos) continue;
        if (!holdsWord(tag, "language-mermaid") && !holdsWord(tag, "data-hljs-done")) return true;
    }
    return false;
}

namespace {

// Article bytes per parsed byte of the last page, in quarters. The article
// runs from about the text's size (prose) to eight times it (code, lists,
// tables), so its buffer is reserved from the last page's measure: a document
// rendered again, as while it is edited, is written without regrowing it.
std::atomic<std::size_t> lastArticleQuarters{8};

std::size_t articleQuartersFor(std::size_t parsedBytes, std::size_t articleBytes)
{
    if (parsedBytes == 0) return 8;
    return std::clamp<std::size_t>(articleBytes * 4 / parsedBytes + 1, 4, 64);
}

}  // namespace

PageArticle buildPageArticle(std::string_view givenMarkdown, bool strictLineBreaks)
{
    const std::optional<std::string> lineFeeds = withLoneCarriageReturnsAsLineFeeds(givenMarkdown);
    const std::string_view markdown = lineFeeds ? std::string_view(*lineFeeds) : givenMarkdown;
    const FrontmatterSplit split = splitFrontmatter(markdown);
    const int lineOffset = split.frontmatter ? frontmatterSourceLineOffset(markdown, split) : 0;

    ProtectedFootnotes footnotes = protectFootnotes(split.body);
    ProtectedMath math = protectMath(footnotes.text);
    // Each pass's text is read only by the next one: the parse and the
    // formatter, the costliest steps, need not have the earlier copies of
    // the whole text beside them.
    std::string().swap(footnotes.text);

    const CodeHighlighting& highlighter = CodeHighlighter::codeHighlighting();
    std::string html;
    std::int64_t nextHeadingID = 0;
    {
        const std::string parsedText = MarkdownHighlightSource::markHighlights(math.text);
        std::string().swap(math.text);
        MarkdownDocument document = parseMarkdown(parsedText);
        EscapingHTMLFormatter formatter;
        formatter.sourceLineOffset = lineOffset;
        formatter.highlightsCode = true;
        formatter.sourceLines = splitSourceLines(split.body);
        // Most texts come through the passes unchanged.
        formatter.parsedSourceLines = parsedText == split.body ? formatter.sourceLines : splitSourceLines(parsedText);
        formatter.detectsBareURLs = mayContainBareURL(parsedText, true);
        formatter.strictLineBreaks = strictLineBreaks;
        formatter.codeHighlighter = &highlighter;
        formatter.numbersHeadings = true;
        formatter.result.reserve(parsedText.size() * lastArticleQuarters.load(std::memory_order_relaxed) / 4 + 4096);
        formatter.visitDocument(document.get());
        lastArticleQuarters.store(articleQuartersFor(parsedText.size(), formatter.result.size()),
                                  std::memory_order_relaxed);
        // A guess from a different document is not kept for the page's life.
        if (formatter.result.capacity() > formatter.result.size() * 2 + 65536) formatter.result.shrink_to_fit();
        html = std::move(formatter.result);
        nextHeadingID = formatter.nextHeadingID;
    }

    // Each of these passes writes a new copy of the article, so it runs only
    // when the text holds what it replaces.
    const bool bodyMermaid = replaceMermaidFigures(html);
    bool bodyMath = false;
    if (!math.blockSources.empty() || !math.inlineSources.empty()) {
        RestoredMath restored = restoreMath(html, math);
        html = std::move(restored.html);
        bodyMath = restored.containsMath;
    }
    if (!footnotes.references.empty()) html = restoreFootnoteReferences(html, footnotes.references);

    FootnoteRendering footnoteRendering;
    footnoteRendering.codeHighlighter = &highlighter;
    footnoteRendering.mermaidFigures = [](std::string_view fragment) { return renderMermaidFigures(fragment); };
    footnoteRendering.nextHeadingID = &nextHeadingID;
    const RenderedFootnotes section = appendFootnotesSection(html, footnotes.definitions, footnotes.references,
                                                             lineOffset, strictLineBreaks, footnoteRendering);
    const bool containsMath = bodyMath || section.containsMath;
    const bool containsMermaid = bodyMermaid || section.containsMermaid;

    if (containsRightToLeftText(split.body)) html = addRightToLeftDirection(html);
    if (split.frontmatter)
        html = frontmatterTableHTML(*split.frontmatter, split.isTOML.value_or(false), lineOffset) + html;
    const bool containsCode = hasPendingCode(html);

    return PageArticle{std::move(html), containsMath, containsMermaid, containsCode};
}

RenderedHTML renderPage(std::string_view label, std::string_view markdown, std::string_view baseHref,
                        ContentWidth contentWidth, const std::optional<ThemeOverrides>& themeOverrides, bool warmup)
{
    const auto suite = preview::sharedDefaultsSuite();
    return renderPage(label, markdown, baseHref, contentWidth, themeOverrides, warmup, suite.get());
}

RenderedHTML renderPage(std::string_view label, std::string_view givenMarkdown, std::string_view baseHref,
                        ContentWidth contentWidth, const std::optional<ThemeOverrides>& themeOverrides, bool warmup,
                        const platform::UserDefaults* suite)
{
    const auto started = std::chrono::steady_clock::now();
    // The passes assume valid UTF-8; bad bytes read as U+FFFD.
    std::string repaired;
    std::string_view markdown = givenMarkdown;
    if (!platform::isValidUtf8(markdown)) {
        repaired = platform::sanitizeUtf8(markdown);
        markdown = repaired;
    }

    const PageReaderSettings settings = PageReaderSettings::read(suite);
    PageArticle article = buildPageArticle(markdown, settings.strictLineBreaks);
    std::string page = layoutPage(PageLayoutOptions::preview(baseHref, contentWidth, themeOverrides, warmup), article,
                                  markdown, settings);

    const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
    perfLog().debug("[app] {} render +{}ms ({} chars)", label, std::llround(elapsed.count()),
                    scalarCount(givenMarkdown));

    RenderedHTML rendered;
    rendered.html = std::move(page);
    rendered.articleHTML = std::move(article.html);
    rendered.markdown = std::string(givenMarkdown);
    rendered.containsMath = article.containsMath;
    rendered.containsMermaid = article.containsMermaid;
    rendered.containsCode = article.containsCode;
    return rendered;
}

}  // namespace sorvane::render::MarkdownHTML
