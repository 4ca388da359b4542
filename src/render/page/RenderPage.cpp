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
#include "render/page/PageStylesheet.h"
#include "render/page/RendererScripts.h"

#ifdef SORVANE_HAVE_PAGE_SCRIPT
#include "render/pagescripts/PageScript.h"
#endif

#include <chrono>
#include <cmath>

namespace sorvane::render::MarkdownHTML {
namespace {

using preview::DocumentFontSetting;

struct ReaderSettings {
    DocumentFontSetting font = DocumentFontSetting::system;
    preview::ReaderLayoutSetting layout;
    bool strictLineBreaks = false;
    preview::TextAlignmentSetting alignment = preview::TextAlignmentSetting::automatic;
};

ReaderSettings readSettings(const platform::UserDefaults* suite)
{
    return ReaderSettings{preview::currentDocumentFont(suite), preview::loadReaderLayout(suite),
                          preview::currentStrictLineBreaks(suite), preview::currentTextAlignment(suite)};
}

const std::string& pageScriptText()
{
#ifdef SORVANE_HAVE_PAGE_SCRIPT
    return pageScript();
#else
    static const std::string none;
    return none;
#endif
}

std::string_view codeFontSize(DocumentFontSetting font)
{
    switch (font) {
    case DocumentFontSetting::monospace: return "1em";
    case DocumentFontSetting::athelas:
    case DocumentFontSetting::charter:
    case DocumentFontSetting::georgia:
    case DocumentFontSetting::iowan:
    case DocumentFontSetting::newYork:
    case DocumentFontSetting::palatino:
    case DocumentFontSetting::timesNewRoman: return "0.86em";
    default: return "0.9em";
    }
}

std::string fontStyle(DocumentFontSetting font)
{
    return "<style>\n:root {\n    --xqv-doc-font: " + std::string(preview::cssFontStack(font)) +
           ";\n    --xqv-code-font-size: " + std::string(codeFontSize(font)) + ";\n}\n</style>";
}

std::string widthStyle(ContentWidth width)
{
    switch (width) {
    case ContentWidth::centered: return {};
    case ContentWidth::hostCentered: return "<style>\narticle.markdown-body { margin-left: 0; }\n</style>";
    case ContentWidth::full: return "<style>\narticle.markdown-body { max-width: none; }\n</style>";
    }
    return {};
}

std::string replacedAll(std::string_view text, std::string_view what, std::string_view with)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t found = text.find(what); found != std::string_view::npos; found = text.find(what, at)) {
        out.append(text.substr(at, found - at));
        out.append(with);
        at = found + what.size();
    }
    out.append(text.substr(at));
    return out;
}

std::string baseElement(std::string_view baseHref)
{
    return "<base href=\"" + replacedAll(replacedAll(baseHref, "&", "&amp;"), "\"", "&quot;") + "\">";
}

// Written into the template, the article's text must not be able to close
// the template element early, in whatever letter case it is written.
std::string templateContent(std::string_view article)
{
    static constexpr std::string_view kClose = "</template";
    std::string out;
    out.reserve(article.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i + kClose.size() <= article.size(); ++i) {
        if (article[i] != '<' || article[i + 1] != '/') continue;
        bool same = true;
        for (std::size_t k = 2; k < kClose.size() && same; ++k) {
            const char c = article[i + k];
            same = (c >= 'A' && c <= 'Z' ? c + 32 : c) == kClose[k];
        }
        if (!same) continue;
        out.append(article.substr(at, i - at));
        out += "<\\/";
        at = i + 2;
        i += 1;
    }
    out.append(article.substr(at));
    return out;
}

std::string sourceScript(std::string_view markdown)
{
    return "<script>window.Velmora = window.Velmora || {}; window.Velmora.source = " +
           replacedAll(jsonStringLiteral(markdown), "<", "\\u003C") + ";</script>";
}

constexpr std::string_view kOverflowStyle =
    "<style>\n"
    "html { overflow-x: hidden !important; overflow-y: auto !important; overscroll-behavior-x: none; }\n"
    "body { overflow: visible !important; }\n"
    "/* The page scrolls vertically as a whole; the article only sideways, since any\n"
    "   vertical overflow of it would capture wheel gestures meant for the page. */\n"
    "article.markdown-body { overflow-x: auto; overflow-y: hidden; overscroll-behavior-x: contain; "
    "overflow-wrap: anywhere; }\n"
    "article.markdown-body table { overflow-wrap: normal; }\n"
    "</style>";

std::string joinedBodyScripts(const std::string& math, const std::string& mermaid, const std::string& highlight)
{
    std::string joined;
    for (const std::string* part : {&math, &mermaid, &highlight}) {
        if (part->empty()) continue;
        if (!joined.empty()) joined += "\n";
        joined += *part;
    }
    return joined.empty() ? std::string() : "\n" + joined;
}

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

// Whether some pre element's code element still needs colouring: every
// candidate "<pre" is checked with the pattern over the stretch a match
// starting there would cover, which ends at the second ">" after it.
bool hasPendingCode(std::string_view html)
{
    for (std::size_t at = html.find("<pre"); at != std::string_view::npos; at = html.find("<pre", at + 1)) {
        const std::size_t first = html.find('>', at);
        if (first == std::string_view::npos) return false;
        const std::size_t second = html.find('>', first + 1);
        if (second == std::string_view::npos) return false;
        if (pendingCodePattern().search(html.substr(at, second + 1 - at))) return true;
    }
    return false;
}

}  // namespace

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

    const ReaderSettings settings = readSettings(suite);

    const FrontmatterSplit split = splitFrontmatter(markdown);
    const int lineOffset = split.frontmatter ? frontmatterSourceLineOffset(markdown, split) : 0;

    const ProtectedFootnotes footnotes = protectFootnotes(split.body);
    const ProtectedMath math = protectMath(footnotes.text);
    const std::string parsedText = MarkdownHighlightSource::markHighlights(math.text);

    const CodeHighlighting& highlighter = CodeHighlighter::codeHighlighting();
    std::string html;
    {
        MarkdownDocument document = parseMarkdown(parsedText);
        EscapingHTMLFormatter formatter;
        formatter.sourceLineOffset = lineOffset;
        formatter.highlightsCode = true;
        formatter.sourceLines = splitSourceLines(split.body);
        formatter.parsedSourceLines = splitSourceLines(parsedText);
        formatter.detectsBareURLs = mayContainBareURL(parsedText, true);
        formatter.strictLineBreaks = settings.strictLineBreaks;
        formatter.codeHighlighter = &highlighter;
        formatter.visitDocument(document.get());
        html = std::move(formatter.result);
    }

    auto [withFigures, bodyMermaid] = renderMermaidFigures(html);
    RestoredMath restored = restoreMath(withFigures, math);
    html = restoreFootnoteReferences(restored.html, footnotes.references);

    FootnoteRendering footnoteRendering;
    footnoteRendering.codeHighlighter = &highlighter;
    footnoteRendering.mermaidFigures = [](std::string_view fragment) { return renderMermaidFigures(fragment); };
    const RenderedFootnotes section = footnotesSectionHTML(footnotes.definitions, footnotes.references, lineOffset,
                                                           settings.strictLineBreaks, footnoteRendering);
    html += section.html;
    const bool containsMath = restored.containsMath || section.containsMath;
    const bool containsMermaid = bodyMermaid || section.containsMermaid;

    html = addHeadingIDs(html);
    if (containsRightToLeftText(split.body)) html = addRightToLeftDirection(html);
    if (split.frontmatter)
        html = frontmatterTableHTML(*split.frontmatter, split.isTOML.value_or(false), lineOffset) + html;
    const bool containsCode = hasPendingCode(html);

    const ScriptPair mathPair = containsMath ? mathScript(true) : ScriptPair{};
    const ScriptPair mermaidPair = containsMermaid ? mermaidScript(true) : ScriptPair{};
    const ScriptPair highlightPair = containsCode ? highlightScript(true) : ScriptPair{};

    const std::string content = templateContent(html);
    const std::string themeCSS = themeOverrides ? themeOverrides->css() : std::string();
    std::string page;
    page.reserve(content.size() + baseStylesheet().size() + domPurifyScript().size() + morphdomScript().size() +
                 pageScriptText().size() + markdown.size() * 2 + mathPair.head.size() + mermaidPair.head.size() +
                 highlightPair.head.size() + 4096);
    page += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n";
    page += baseElement(baseHref);
    page += "\n<style>" + baseStylesheet() + "</style>\n";
    page += "<style>:root { --xqv-page-top-clearance: " + platform::formatShortestKeepingPoint(0.0) +
            "px; }</style>\n";
    page += "<style id=\"xqv-theme-overrides\">" + themeCSS + "</style>\n";
    page += kOverflowStyle;
    page += "\n" + widthStyle(contentWidth) + "\n";
    page += fontStyle(settings.font) + "\n";
    page += "<style id=\"xqv-reader-layout\">" + settings.layout.rootStyle() + "</style>\n";
    page += preview::css(settings.alignment) + "\n";
    page += domPurifyScript() + "\n";
    page += morphdomScript() + "\n";
    page += pageScriptText() + "\n";
    if (!warmup) page += sourceScript(markdown);
    page += "\n" + mathPair.head + "\n" + mermaidPair.head + "\n" + highlightPair.head;
    page += "\n</head>\n<body>\n<article class=\"markdown-body\"";
    if (warmup) page += " data-warmup=\"1\" style=\"opacity:0;pointer-events:none\"";
    page += "></article>\n<template id=\"md-article-source\">";
    page += content;
    page += "</template>";
    page += joinedBodyScripts(mathPair.body, mermaidPair.body, highlightPair.body);
    page += "\n</body>\n</html>";

    const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
    perfLog().debug("[app] {} render +{}ms ({} chars)", label, std::llround(elapsed.count()),
                    scalarCount(givenMarkdown));

    RenderedHTML rendered;
    rendered.html = std::move(page);
    rendered.articleHTML = std::move(html);
    rendered.markdown = std::string(givenMarkdown);
    rendered.containsMath = containsMath;
    rendered.containsMermaid = containsMermaid;
    rendered.containsCode = containsCode;
    return rendered;
}

}  // namespace sorvane::render::MarkdownHTML
