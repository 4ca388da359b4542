/*
 * Builds a complete HTML page as one string, appending its pieces in a fixed order because both
 * the CSS cascade and script execution depend on that order. layoutPage picks the library scripts
 * the article needs, writes the head (policy, base address, styles, scripts) and then a body whose
 * article element is empty while the content waits in a template element. The helpers before it
 * each return or append one fragment, escaping inserted text where it could end the surrounding
 * markup early.
 */
#include "render/page/PageLayout.h"

#include "platform/text/NumberFormatting.h"
#include "render/settings/StrictLineBreaksSetting.h"
#include "render/MarkdownHTMLUtils.h"
#include "render/page/MermaidFigures.h"
#include "render/page/PageSecurityPolicy.h"
#include "render/page/PageStylesheet.h"
#include "render/page/RendererScripts.h"

#ifdef SORVANE_HAVE_PAGE_SCRIPT
#include "render/pagescripts/PageScript.h"
#endif

namespace sorvane::render::MarkdownHTML {
namespace {

using preview::DocumentFontSetting;

const std::string& pageScriptText()
{
#ifdef SORVANE_HAVE_PAGE_SCRIPT
    return pageScript();
#else
    // A static gives the returned reference something that outlives the call; layoutPage then just
    // writes an empty line here.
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

// No width and `centered` both yield nothing, so the base sheet's 820px limit and automatic side
// margins stand. The other two override one of those properties with a selector of equal weight,
// which works only because layoutPage writes this after the base sheet.
std::string widthStyle(const std::optional<ContentWidth>& width)
{
    if (!width) return {};
    switch (*width) {
    case ContentWidth::centered: return {};
    case ContentWidth::hostCentered: return "<style>\narticle.markdown-body { margin-left: 0; }\n</style>";
    case ContentWidth::full: return "<style>\narticle.markdown-body { max-width: none; }\n</style>";
    }
    return {};
}

// Scans on from the end of each match, so inserted text is not searched again. `what` must not be
// empty: it would be found at the same place forever.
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
    // Ampersands go first; the other way round, the ampersand of a fresh &quot; would be escaped
    // again. The address a&b"c becomes a&amp;b&quot;c.
    return "<base href=\"" + replacedAll(replacedAll(baseHref, "&", "&amp;"), "\"", "&quot;") + "\">";
}

// Written into the template, the article's text must not be able to close
// the template element early, in whatever letter case it is written.
void appendTemplateContent(std::string& out, std::string_view article)
{
    static constexpr std::string_view kClose = "</template";
    std::size_t at = 0;
    // The length check keeps article[i + k] in range. A match too close to the end stops the loop,
    // as later ones would be closer still, and the tail is appended below.
    for (std::size_t i = article.find("</"); i != std::string_view::npos && i + kClose.size() <= article.size();
         i = article.find("</", i + 2)) {
        bool same = true;
        for (std::size_t k = 2; k < kClose.size() && same; ++k) {
            const char c = article[i + k];
            same = (c >= 'A' && c <= 'Z' ? c + 32 : c) == kClose[k];
        }
        if (!same) continue;
        out.append(article.substr(at, i - at));
        // Only the slash gains a backslash; the name after it is copied later in its own letter
        // case.
        out += "<\\/";
        at = i + 2;
    }
    out.append(article.substr(at));
}

std::string sourceScript(std::string_view markdown)
{
    // With each "<" written as a JavaScript escape, the document's text can neither close this
    // script element nor contain a script tag for withScriptNonce to mark, yet the string's value
    // is unchanged.
    return "<script>window.Velmora = window.Velmora || {}; window.Velmora.source = " +
           replacedAll(jsonStringLiteral(markdown), "<", "\\u003C") + ";</script>";
}

// The base sheet hides overflow on html and body; the !important rules here open vertical
// scrolling again.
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

constexpr std::string_view kPopulateCall =
    "<script>window.Velmora && Velmora.populateNow && Velmora.populateNow();</script>";

std::string joinedBodyScripts(std::initializer_list<std::string_view> parts)
{
    std::string joined;
    for (std::string_view part : parts) {
        if (part.empty()) continue;
        if (!joined.empty()) joined += "\n";
        joined += part;
    }
    return joined.empty() ? std::string() : "\n" + joined;
}

}  // namespace

// The initialisers follow the order in which the struct declares its fields. layoutPage does not
// read strictLineBreaks; buildPageArticle takes that choice.
PageReaderSettings PageReaderSettings::read(const platform::UserDefaults* suite)
{
    return PageReaderSettings{preview::currentDocumentFont(suite), preview::loadReaderLayout(suite),
                              preview::currentStrictLineBreaks(suite), preview::currentTextAlignment(suite)};
}

PageLayoutOptions PageLayoutOptions::preview(std::string_view baseHref, ContentWidth contentWidth,
                                             const std::optional<ThemeOverrides>& themeOverrides, bool warmup)
{
    PageLayoutOptions options;
    options.baseHref = std::string(baseHref);
    options.themeOverrideCSS = themeOverrides ? themeOverrides->css() : std::string();
    options.contentWidth = contentWidth;
    options.warmup = warmup;
    options.contentSecurityPolicy = true;
    return options;
}

// The policy stays off, so scripts go in without a nonce, and warmup stays off, so the source
// script is written.
PageLayoutOptions PageLayoutOptions::standalone(std::optional<std::string> baseHref)
{
    PageLayoutOptions options;
    options.baseHref = std::move(baseHref);
    options.lazyLibraries = false;
    options.populateFirst = true;
    return options;
}

std::string layoutPage(const PageLayoutOptions& options, const PageArticle& article, std::string_view markdown,
                       const PageReaderSettings& settings)
{
    const bool lazy = options.lazyLibraries;
    const ScriptPair mathPair = article.containsMath ? mathScript(lazy) : ScriptPair{};
    const ScriptPair mermaidPair = article.containsMermaid ? mermaidScript(lazy) : ScriptPair{};
    const ScriptPair highlightPair = article.containsCode ? highlightScript(lazy) : ScriptPair{};

    std::string page;
    // The template's escapes add a byte each; a page that needs many grows once.
    page.reserve(article.html.size() + baseStylesheet().size() + domPurifyScript().size() + morphdomScript().size() +
                 pageScriptText().size() + markdown.size() * 2 + mathPair.head.size() + mermaidPair.head.size() +
                 highlightPair.head.size() + mathPair.body.size() + mermaidPair.body.size() +
                 highlightPair.body.size() + 4096);
    page += "<!DOCTYPE html>\n<html";
    if (options.colorScheme) page += " data-xqv-color-scheme=\"" + *options.colorScheme + "\"";
    page += ">\n<head>\n<meta charset=\"UTF-8\">\n";
    // One nonce serves the whole page: the policy element names it and each script fragment passed
    // through the lambda below carries it.
    const std::string nonce = options.contentSecurityPolicy ? makePageNonce() : std::string();
    const auto scripts = [&](std::string_view html) {
        return options.contentSecurityPolicy ? withScriptNonce(html, nonce) : std::string(html);
    };
    if (options.contentSecurityPolicy) page += contentSecurityPolicyElement(nonce) + "\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n";
    if (options.baseHref) page += baseElement(*options.baseHref);
    // From here to the alignment rules, later style elements override earlier ones of equal
    // weight, so the base sheet has to come first.
    page += "\n<style>" + baseStylesheet() + "</style>\n";
    page += "<style>:root { --xqv-page-top-clearance: " + platform::formatShortestKeepingPoint(options.topClearance) +
            "px; }</style>\n";
    page += "<style id=\"xqv-theme-overrides\">" + options.themeOverrideCSS + "</style>\n";
    page += kOverflowStyle;
    page += "\n" + widthStyle(options.contentWidth) + "\n";
    page += fontStyle(settings.font) + "\n";
    page += "<style id=\"xqv-reader-layout\">" + settings.layout.rootStyle() + "</style>\n";
    page += preview::css(settings.alignment) + "\n";
    page += scripts(domPurifyScript()) + "\n";
    page += scripts(morphdomScript()) + "\n";
    page += scripts(pageScriptText()) + "\n";
    if (!options.warmup) page += scripts(sourceScript(markdown));
    page += scripts("\n" + mathPair.head + "\n" + mermaidPair.head + "\n" + highlightPair.head);
    page += "\n</head>\n<body>\n<article class=\"markdown-body\"";
    if (options.warmup) page += " data-warmup=\"1\" style=\"opacity:0;pointer-events:none\"";
    page += "></article>\n<template id=\"md-article-source\">";
    appendTemplateContent(page, article.html);
    page += "</template>";
    // These follow the template because the populate call needs it already parsed. Empty parts are
    // dropped, so a page without any gets no extra line.
    page += scripts(joinedBodyScripts({options.populateFirst ? kPopulateCall : std::string_view(), mathPair.body,
                                       mermaidPair.body, highlightPair.body}));
    page += "\n</body>\n</html>";
    return page;
}

}  // namespace sorvane::render::MarkdownHTML
