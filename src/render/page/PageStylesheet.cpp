/*
 * Produces the page's CSS from raw-string templates whose @NAME@ slots are filled with sizes,
 * colours and generated rules. The core sheet is the colour palette followed by the element rules;
 * the base sheet joins it with the syntax-colour and table rules, in an order the cascade relies
 * on. The print-fidelity sheet stands apart and is not included in the base sheet. Each text is
 * built on first use in a function-local static, so initialisation is thread-safe and later calls
 * return a reference to the same string.
 */
#include "render/page/PageStylesheet.h"

#include "platform/text/NumberFormatting.h"
#include "render/page/HighlightPalette.h"
#include "render/page/StylesheetSlots.h"

#include <string_view>
#include <utility>
#include <vector>

namespace sorvane::render::MarkdownHTML {
namespace {

// The GAP slots are multiples of this size and change with it. The padding, paper and width slots,
// and the pixel sizes written straight into the templates, do not.
constexpr double kBodySize = 14.0;

std::string px(double value) { return platform::formatShortestKeepingPoint(value) + "px"; }
std::string pt(double value) { return platform::formatShortestKeepingPoint(value) + "pt"; }

// Slot names and their CSS lengths, shared by the core and table sheets so that equal gaps stay
// equal in both. A name here must match the text between the at signs in a template.
const std::vector<std::pair<std::string_view, std::string>>& metricSlots()
{
    // With a 14px body the gaps come to about 11.2px (GAP08), 2.8px (GAP02), 16.8px (GAP12) and
    // 22.4px (GAP16), and 21px for GAP15. BLANK is the height of a first blank source line; one
    // directly after another blank line gets GAP15 instead. The PAPER margins are in points, 72 to
    // the inch: 36pt is half an inch at the top, 54pt three quarters at the sides and 43.2pt six
    // tenths at the bottom.
    static const std::vector<std::pair<std::string_view, std::string>> slots = {
        {"BODY", px(kBodySize)},
        {"GAP08", px(0.8 * kBodySize)},
        {"GAP02", px(0.2 * kBodySize)},
        {"GAP12", px(1.2 * kBodySize)},
        {"GAP16", px(1.6 * kBodySize)},
        {"GAP15", px(1.5 * kBodySize)},
        {"BLANK", px(4.0)},
        {"PAD_TOP", px(32.0)},
        {"PAD_SIDE", px(40.0)},
        {"PAD_BOTTOM", px(48.0)},
        {"PAPER_TOP", pt(36.0)},
        {"PAPER_SIDE", pt(54.0)},
        {"PAPER_BOTTOM", pt(43.2)},
        {"PAPER_BODY", "12pt"},
        {"MAX_WIDTH", platform::formatInteger(820) + "px"},
    };
    return slots;
}

// Colours that the other desktop takes from its system palette are written
// out: WebKitGTK knows none of those names, and an unknown colour would
// leave text black on the dark palette. The values are the system's own.
constexpr std::string_view kPalette = R"CSS(:root {
    color-scheme: light dark;
    --text: rgba(0, 0, 0, 0.847);
    --secondary: rgba(0, 0, 0, 0.498);
    --tertiary: rgba(0, 0, 0, 0.259);
    --quote-border: rgba(0, 0, 0, 0.098);
    --grid: rgba(0, 0, 0, 0.098);
    --link: rgb(0, 104, 218);
    --accent: var(--link);
    --aside-bg: #f5f5f7;
    --aside-border: #696969;
    --code-bg: #f9f9f9;
    --code-border: #f0f0f0;
    --xqv-list-indent: 2.1em;
    --xqv-list-gap: 0.75em;
@HL_LIGHT@
}
:root[data-xqv-color-scheme="light"] { color-scheme: light; }
:root[data-xqv-color-scheme="dark"] {
    color-scheme: dark;
@DARK@
}
@media (prefers-color-scheme: dark) {
    :root:not([data-xqv-color-scheme="light"]) {
@DARK@
    }
}
:root[data-xqv-color-scheme], :root[data-xqv-color-scheme] body { background: Canvas; })CSS";

// Inserted into the palette twice, because CSS cannot share one declaration block between a plain
// selector and a media query. An explicit "dark" attribute matches the first copy on a light
// system too; an explicit "light" attribute matches neither, so it keeps the light values on a
// dark system; without the attribute, the media query decides. A colour that differs between the
// schemes needs a value both here and in the palette's first block, or the light one shows through
// in dark mode.
constexpr std::string_view kDarkValues = R"CSS(    --text: rgba(255, 255, 255, 0.847);
    --secondary: rgba(255, 255, 255, 0.549);
    --tertiary: rgba(255, 255, 255, 0.247);
    --quote-border: rgba(255, 255, 255, 0.098);
    --grid: rgba(255, 255, 255, 0.098);
    --link: rgb(65, 156, 255);
    --accent: var(--link);
    --aside-bg: #323232;
    --aside-border: #9a9a9e;
    --code-bg: #262626;
    --code-border: #323232;
@HL_DARK@)CSS";

// Element rules that take their adjustable values from custom properties with fallbacks, so a page
// without reader settings still renders. Top padding is the fixed padding plus the page's
// clearance, divided by the zoom: 32px and a clearance of 20px at zoom 2 give 26px. On screen the
// article, lists and quotes are flex columns, where margins do not collapse; spacing therefore
// comes from top margins, with bottom margins set to zero on the article's blocks. A task checkbox
// takes no net width: its left margin of -1.15em cancels its 0.9em width and 0.25em right margin.
constexpr std::string_view kCore = R"CSS(
*, *::before, *::after { box-sizing: border-box; }
html, body { margin: 0; overflow: hidden; }
html { padding: 0; }
:where(:not(html):not(body):not(pre))::-webkit-scrollbar { display: none; width: 0; height: 0; }
body {
    font-family: var(--xqv-doc-font, -apple-system, BlinkMacSystemFont, "SF Pro Text", system-ui, sans-serif);
    font-size: @BODY@;
    font-weight: var(--xqv-body-weight, 400);
    line-height: var(--xqv-line-height, 1.5);
    letter-spacing: var(--xqv-letter-spacing, normal);
    word-spacing: var(--xqv-word-spacing, normal);
    color: var(--text);
    background: transparent;
    padding: calc((@PAD_TOP@ + var(--xqv-page-top-clearance, 0px)) / var(--xqv-chrome-zoom, 1)) var(--xqv-page-padding, @PAD_SIDE@) @PAD_BOTTOM@;
    -webkit-font-smoothing: antialiased;
}
pre, code { letter-spacing: normal; word-spacing: normal; }
article.markdown-body {
    max-width: @MAX_WIDTH@;
    margin-left: auto;
    margin-right: auto;
    padding-left: var(--xqv-page-inset, 0);
    padding-right: var(--xqv-page-inset, 0);
}
article.markdown-body > :first-child { margin-top: 0 !important; }
article.markdown-body :is(p, ul, ol, dl, blockquote, pre, table, hr, h1, h2, h3, h4, h5, h6, figure, details) { margin-bottom: 0; }
@media screen {
    article.markdown-body, article.markdown-body ul, article.markdown-body ol, article.markdown-body blockquote,
    article.markdown-body .markdown-alert, article.markdown-body .md-code-wrap, article.markdown-body pre {
        display: flex;
        flex-direction: column;
        align-items: stretch;
    }
    article.markdown-body > :is(button, input, select, textarea, img, svg, video, audio) { align-self: flex-start; }
}
.md-inline-tab { white-space: pre; tab-size: 4; }
.md-source-list-indent-step { display: block; padding-inline-start: var(--xqv-list-indent); }
.md-source-list-line { display: block; margin-top: @GAP02@; }
.md-source-list-marker {
    display: inline-block;
    width: var(--xqv-list-indent);
    margin-inline-start: calc(-1 * var(--xqv-list-indent));
    text-align: end;
    padding-inline-end: var(--xqv-list-gap);
}
.md-source-task-marker { text-align: center; padding-inline-end: 0.25em; }
.md-frontmatter { margin-top: 0; margin-bottom: 1.2em; padding-bottom: 1em; border-bottom: 1px solid var(--grid); }
.md-frontmatter table {
    display: table; width: 100%; table-layout: fixed; font-size: 0.92em; line-height: 1.5;
    border: none; margin-top: 0; overflow: visible;
}
.md-frontmatter th, .md-frontmatter td {
    padding: 0.28em 0; vertical-align: baseline; overflow-wrap: anywhere; text-align: left; border: none;
}
.md-frontmatter th { width: 26%; font-weight: 500; color: var(--secondary); padding-right: 1.4em; }
.md-frontmatter td { white-space: pre-wrap; }
.md-fm-pill {
    display: inline-block; margin: 0 0.4em 0.2em 0; padding: 0.08em 0.7em; border-radius: 999px;
    background: color-mix(in srgb, var(--link) 12%, transparent); color: var(--link); font-size: 0.95em;
}
.md-fm-empty::before { content: "\2014"; color: var(--secondary); }
p { margin-top: @GAP08@; }
.md-source-blank-line { height: @BLANK@; margin: 0; }
.md-source-blank-line + .md-source-blank-line { height: @GAP15@; }
h1, h2, h3, h4, h5, h6 {
    font-weight: 600; line-height: 1.25; margin-top: calc(0.6rem + 0.5em); overflow-wrap: anywhere;
}
h1 { font-size: 2em; }
h2 { font-size: 1.692em; }
h3 { font-size: 1.308em; }
h4 { font-size: 1.154em; }
h5 { font-size: 1em; }
h6 { font-size: 0.846em; }
:is(h1, h2, h3, h4, h5, h6) code { font-size: inherit; }
.md-source-blank-line + :is(h1, h2, h3, h4, h5, h6) { margin-top: @GAP15@; }
a { color: var(--link); text-decoration: none; }
a:hover { text-decoration: underline; }
.footnote-ref { font-size: 0.75em; line-height: 0; vertical-align: super; }
.footnote-ref a { padding: 0 0.12em; }
.footnotes { margin-top: 2.35em; color: var(--text); font-size: 0.9em; line-height: 1.45; }
.footnotes hr { margin-bottom: 1em; }
.footnotes ol { margin-top: 0; padding-left: 1.45em; }
.footnotes li { margin-top: 0.72em; padding-left: 0.12em; }
.footnotes li:first-child { margin-top: 0; }
.footnotes li > p:first-child { margin-top: 0; }
.footnote-backrefs { display: inline-flex; gap: 0.28em; margin-left: 0.28em; white-space: nowrap; }
.footnote-backref { font-size: 0.78em; opacity: 0.65; vertical-align: baseline; }
.footnote-backref:hover { opacity: 1; }
code {
    font-family: ui-monospace, "SF Mono", Menlo, monospace;
    font-size: var(--xqv-code-font-size, 0.9em);
    padding: 0.15em 0.3em;
    background: var(--code-bg);
    border: 0.5px solid var(--code-border);
    border-radius: 5px;
}
:not(pre) > code { overflow-wrap: anywhere; -webkit-box-decoration-break: clone; box-decoration-break: clone; }
pre {
    margin-top: @GAP08@; padding: 16px; background: var(--code-bg); border: 0.5px solid var(--code-border);
    border-radius: 8px; overflow-x: auto; line-height: 1.3; position: relative;
}
pre[data-code-language]::before {
    content: attr(data-code-language);
    position: sticky; left: 0; display: block; height: 20px; color: var(--secondary);
    font: 11px/14px -apple-system, BlinkMacSystemFont, system-ui, sans-serif;
    -webkit-user-select: none; user-select: none;
}
pre code { display: block; padding: 0; background: none; border: none; border-radius: 0; font-size: 1em; }
.md-code-wrap {
    margin-top: @GAP08@; background: var(--code-bg); border: 0.5px solid var(--code-border);
    border-radius: 16px; overflow: hidden;
}
.md-code-wrap pre { margin: 0; border: none; border-radius: 0; padding-top: 8px; }
.md-code-wrap pre[data-code-language]::before { content: none; display: none; }
.md-code-wrap.is-wrapped pre { white-space: pre-wrap; overflow-wrap: anywhere; }
.md-code-header {
    box-sizing: content-box; display: flex; flex-direction: row; align-items: center; gap: 4px; height: 28px;
    padding: 8px 10px 0 16px; -webkit-user-select: none; user-select: none; cursor: default;
}
.md-code-language {
    flex: 1; min-width: 0; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; color: var(--secondary);
    font: 11px/14px -apple-system, BlinkMacSystemFont, system-ui, sans-serif;
}
.md-code-action {
    width: 28px; height: 28px; border-radius: 50%; border: none; background: transparent; color: var(--secondary);
    cursor: pointer; display: inline-flex; align-items: center; justify-content: center; padding: 0;
}
.md-code-action:hover { color: var(--text); background: color-mix(in srgb, var(--text) 10%, transparent); }
.md-code-action:focus-visible { outline: 2px solid var(--accent); outline-offset: 1px; }
.mermaid-figure {
    position: relative; margin: @GAP16@ auto 0; background: var(--code-bg); border-radius: 15px; overflow: hidden;
    outline: none; width: 100%;
    max-width: calc(var(--mm-max-height, min(70vh, 720px)) * (var(--mm-aspect, 4 / 3)));
    aspect-ratio: var(--mm-aspect, 4 / 3);
    max-height: var(--mm-max-height, min(70vh, 720px));
    contain: layout paint;
}
.mermaid-figure.mermaid-width-expanded { max-width: none; max-height: none; }
.mermaid-figure:focus-visible { outline: 3px solid color-mix(in srgb, var(--accent) 60%, transparent); }
.mermaid-stage { position: absolute; inset: 0; overflow: hidden; contain: strict; cursor: grab; }
.mermaid-stage:active { cursor: grabbing; }
.mermaid { position: absolute; inset: 0; display: flex; align-items: center; justify-content: center; padding: 16px; }
.mermaid svg { display: block; width: 100%; height: 100%; max-width: none !important; }
.mermaid-hud {
    position: absolute; top: 8px; right: 8px; display: flex; flex-wrap: wrap; justify-content: flex-end;
    gap: 6px 8px; max-width: calc(100% - 16px); opacity: 0; pointer-events: none; transition: opacity 0.12s;
    z-index: 2; font-size: 12px; line-height: 1; color: var(--text);
}
.mermaid-figure:hover .mermaid-hud, .mermaid-figure:focus-within .mermaid-hud { opacity: 1; pointer-events: auto; }
@media (prefers-reduced-motion: reduce) { .mermaid-hud { transition: none; } }
.mermaid-hud-group {
    display: flex; gap: 2px; padding: 3px; border-radius: 9px;
    background: color-mix(in srgb, Canvas 75%, transparent);
    -webkit-backdrop-filter: blur(20px) saturate(160%); backdrop-filter: blur(20px) saturate(160%);
    box-shadow: 0 1px 3px rgba(0, 0, 0, 0.12), 0 4px 12px rgba(0, 0, 0, 0.08);
}
.mermaid-hud-btn {
    border: none; background: none; font: inherit; font-weight: 500; color: inherit; padding: 5px 9px;
    border-radius: 6px; cursor: pointer; min-width: 26px; display: inline-flex; align-items: center;
    justify-content: center;
}
.mermaid-hud-btn:hover { background: color-mix(in srgb, var(--text) 12%, transparent); }
.mermaid-hud-btn:active { background: color-mix(in srgb, var(--text) 18%, transparent); }
.mermaid-hud-level { min-width: 46px; font-variant-numeric: tabular-nums; }
.mermaid-hud-width { line-height: 12px; }
.mermaid-hud-width-symbol { font-size: 22px; font-weight: 600; }
.mermaid-hud-popup { font-size: 16px; line-height: 12px; }
.md-glyph { width: 1em; height: 1em; display: block; }
.mermaid-hud-width-symbol .md-glyph { width: 0.7em; height: 0.7em; }
.mermaid-figure.mermaid-error, .mermaid.mermaid-error {
    position: static; aspect-ratio: auto; max-height: none; padding: 12px 16px; text-align: left;
    white-space: pre-wrap; font-family: ui-monospace, "SF Mono", Menlo, monospace; font-size: 0.88em;
}
.mermaid-figure.mermaid-error .mermaid-stage, .mermaid-figure.mermaid-error .mermaid { position: static; display: block; padding: 0; }
.mermaid-figure.mermaid-error .mermaid-stage { contain: none; }
.mermaid-figure.mermaid-error .mermaid-hud { display: none; }
.math-display { margin-top: 1.2em; overflow-x: auto; overflow-y: hidden; }
.math-display .katex-display { margin: 0; }
.math-error {
    color: #b00020; background: var(--code-bg); padding: 4px 8px; border-radius: 6px;
    font-family: ui-monospace, "SF Mono", Menlo, monospace; font-size: 0.88em; white-space: pre-wrap;
}
:root[data-xqv-color-scheme="dark"] .math-error { color: #ff6e6e; }
@media (prefers-color-scheme: dark) { :root:not([data-xqv-color-scheme="light"]) .math-error { color: #ff6e6e; } }
.katex { direction: ltr; unicode-bidi: isolate; }
blockquote {
    margin: @GAP12@ 0 0; padding: 0.4em 1em; padding-inline-start: 1.5em; color: var(--secondary); position: relative;
}
blockquote::before {
    content: ""; position: absolute; inset-inline-start: 0.3em; top: 0.4em; bottom: 0.4em;
    border-inline-start: 4px solid var(--quote-border); border-radius: 999px; pointer-events: none;
}
blockquote > :first-child { margin-top: 0; }
.markdown-alert {
    margin-top: @GAP16@; padding: 12px 16px; background: var(--aside-bg); border-left: 4px solid var(--aside-border);
    border-radius: 6px; color: var(--text);
}
.markdown-alert > :first-child { margin-top: 0; }
.markdown-alert-title { font-weight: 600; margin: 0; display: flex; align-items: center; line-height: 1; }
.markdown-alert-icon { width: 1em; height: 1em; margin-right: 0.5em; flex-shrink: 0; fill: currentColor; }
.markdown-alert-note { border-left-color: #0969da; }
.markdown-alert-note .markdown-alert-title { color: #0969da; }
.markdown-alert-tip { border-left-color: #1a7f37; }
.markdown-alert-tip .markdown-alert-title { color: #1a7f37; }
.markdown-alert-important { border-left-color: #8250df; }
.markdown-alert-important .markdown-alert-title { color: #8250df; }
.markdown-alert-warning { border-left-color: #9a6700; }
.markdown-alert-warning .markdown-alert-title { color: #9a6700; }
.markdown-alert-caution { border-left-color: #d1242f; }
.markdown-alert-caution .markdown-alert-title { color: #d1242f; }
ul, ol {
    --xqv-list-indent: 2.1em;
    margin-top: @GAP08@; padding-inline-start: var(--xqv-list-indent); padding-inline-end: 0;
}
@DIGITS@
ol > li::marker { color: var(--link); font-variant-numeric: tabular-nums; }
ul { list-style: none; }
ul > li:not(.task-list-item) { position: relative; }
ul > li:not(.task-list-item)::before {
    content: ""; position: absolute; width: 0.4em; height: 0.4em; border: 0.2em solid var(--link); border-radius: 50%;
    inset-inline-start: calc(-1 * var(--xqv-list-gap) - 0.4em); top: calc(0.5lh - 0.2em);
}
li { margin-top: @GAP02@; }
li:first-child { margin-top: 0; }
li > ul, li > ol { margin-top: @GAP02@; }
li > p:first-child { margin-top: 0; }
.task-list-item { list-style: none; }
.task-list-item::before { content: none; }
.task-list-item:has(> .task-list-item-checkbox:checked),
.task-list-item:has(> p > .task-list-item-checkbox:checked) { text-decoration: line-through; color: var(--secondary); }
.task-list-item > p:first-of-type { display: inline; }
.task-list-item-checkbox {
    -webkit-appearance: none; appearance: none; width: 0.9em; height: 0.9em;
    margin: 0 0.25em 0 calc(-0.9em - 0.25em); vertical-align: calc(0.5cap - 0.45em);
    border: 1.5px solid var(--grid); border-radius: 25%; background: transparent;
}
.task-list-item-checkbox:checked {
    border-color: var(--accent); background-color: var(--accent);
    background-image: url("data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'%3E%3Cpolyline points='4.4 8.4 7 11 11.6 5.4' fill='none' stroke='white' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/%3E%3C/svg%3E");
    background-size: 100% 100%;
}
.task-list-item-checkbox:enabled { cursor: pointer; }
table {
    margin-top: @GAP16@; border-collapse: collapse; display: block; overflow-x: auto; max-width: 100%;
}
th, td {
    padding: 8px 12px; border-top: 1px solid var(--grid); border-bottom: 1px solid var(--grid);
    text-align: start; vertical-align: top;
}
th { font-weight: 600; }
th[align="center"], td[align="center"] { text-align: center; }
th[align="right"], td[align="right"] { text-align: right; }
th[align="left"], td[align="left"] { text-align: left; }
th[data-table-row], td[data-table-row] { word-break: keep-all; }
hr { border: none; height: 1px; background: var(--grid); margin-top: @GAP08@; }
img { display: inline-block; max-width: 100%; margin-top: @GAP08@; border-radius: 8px; }
img:not([width]):not([height]) { height: auto; }
p img { display: inline-block; vertical-align: middle; margin: 0 0.35em 0 0; }
p > img:only-child { margin: 0; }
strong { font-weight: 600; }
em { font-style: italic; }
[dir="rtl"] { text-align: right; }
mark.md-search-highlight {
    background: #ffd84d; color: #1d1d1f; -webkit-box-decoration-break: clone; box-decoration-break: clone;
}
mark.md-search-highlight-current { background: #ffbf00; }
mark.md-highlight {
    background: rgba(255, 216, 77, 0.55); color: inherit; -webkit-box-decoration-break: clone; box-decoration-break: clone;
}
.md-search-burst {
    position: absolute; pointer-events: none; background: rgba(255, 191, 0, 0.5); border-radius: 6px;
    box-shadow: 0 0 6px rgba(255, 191, 0, 0.6), 0 2px 10px rgba(0, 0, 0, 0.2); z-index: 9999;
    transform-origin: center; animation: md-search-burst 250ms 1;
}
@keyframes md-search-burst {
    0% { transform: scale(1.0); animation-timing-function: cubic-bezier(0.55, 0, 1, 0.45); }
    50% { transform: scale(1.32); animation-timing-function: cubic-bezier(0, 0.55, 0.45, 1); }
    100% { transform: scale(1.0); }
}
@media (prefers-reduced-motion: reduce) { .md-search-burst { animation-duration: 1ms; } }
@media print {
    :root:not(.velmora-print-fidelity) {
        color-scheme: light;
        --text: #1d1d1f;
        --secondary: #6e6e73;
        --link: #0066cc;
        --aside-bg: #f5f5f7;
        --aside-border: #696969;
        --quote-border: #d2d2d7;
        --code-bg: #f9f9f9;
        --code-border: #f0f0f0;
        --grid: #d2d2d7;
    }
    :root:not(.velmora-print-fidelity), :root:not(.velmora-print-fidelity) body { background: #ffffff; }
    :root:not(.velmora-print-fidelity) body { font-size: @PAPER_BODY@; padding: 0; overflow-wrap: break-word; }
    :root:not(.velmora-print-fidelity) article.markdown-body { max-width: none; margin: 0; }
    :root:not(.velmora-print-fidelity) :is(pre, blockquote, table, figure, .md-frontmatter, .markdown-alert, tr, li) { break-inside: avoid; page-break-inside: avoid; }
    :root:not(.velmora-print-fidelity) :is(h1, h2, h3, h4, h5, h6) { break-after: avoid; page-break-after: avoid; }
    :root:not(.velmora-print-fidelity) pre { white-space: pre-wrap; overflow-wrap: anywhere; }
    :root:not(.velmora-print-fidelity) :is(.md-code-wrap, table, pre) { overflow: visible; }
    :root:not(.velmora-print-fidelity) :is(img, svg) { max-width: 100%; height: auto; }
    :root:not(.velmora-print-fidelity) :is(td, th, code) { overflow-wrap: anywhere; }
    :root:not(.velmora-print-fidelity) table { width: 100%; }
    html, body { overflow: visible !important; }
    @page { margin: @PAPER_TOP@ @PAPER_SIDE@ @PAPER_BOTTOM@; }
    * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
    .md-code-header, .md-code-action, .md-search-burst, .mermaid-hud { display: none !important; }
    mark.md-search-highlight, mark.md-search-highlight-current { background: none; }
})CSS";

// Maps highlight.js classes to --hl- custom properties, so one set of rules serves both colour
// schemes. Some results rest on selector weight rather than order: a variable that also has the
// class language_ keeps the keyword colour although the plain variable rule comes later, because
// two classes outweigh one. In the same way a keyword inside a meta span takes the preprocessor
// colour. Added and deleted lines reuse the variable and string colours, with a 12% tint of the
// same colour behind them. There are no slots in this text.
constexpr std::string_view kHighlightRules = R"CSS(.hljs { color: var(--hl-plain); background: transparent; }
.hljs-keyword, .hljs-literal, .hljs-variable.language_, .hljs-template-tag, .hljs-name, .hljs-selector-tag, .hljs-section, .hljs-bullet { color: var(--hl-keyword); }
.hljs-string, .hljs-regexp, .hljs-meta .hljs-string { color: var(--hl-string); }
.hljs-number, .hljs-char, .hljs-symbol { color: var(--hl-number); }
.hljs-comment, .hljs-quote, .hljs-formula { color: var(--hl-comment); }
.hljs-doctag { color: var(--hl-doc-keyword); }
.hljs-type { color: var(--hl-type); }
.hljs-built_in { color: var(--hl-builtin); }
.hljs-title, .hljs-title.function_ { color: var(--hl-function); }
.hljs-title.class_, .hljs-title.class_.inherited__ { color: var(--hl-declaration); }
.hljs-variable, .hljs-template-variable, .hljs-property, .hljs-selector-class, .hljs-selector-id, .hljs-selector-attr, .hljs-selector-pseudo { color: var(--hl-variable); }
.hljs-meta, .hljs-meta .hljs-keyword { color: var(--hl-preprocessor); }
.hljs-attr, .hljs-attribute { color: var(--hl-attribute); }
.hljs-link { color: var(--hl-url); }
.hljs-subst, .hljs-operator, .hljs-punctuation, .hljs-params { color: var(--hl-plain); }
.hljs-emphasis { font-style: italic; }
.hljs-strong { font-weight: 600; }
.hljs-addition { color: var(--hl-variable); background: color-mix(in srgb, var(--hl-variable) 12%, transparent); }
.hljs-deletion { color: var(--hl-string); background: color-mix(in srgb, var(--hl-string) 12%, transparent); })CSS";

// The wrapper's 28px of top padding reserves the space for the action row, which is 28px high and
// positioned absolutely over it; change the two numbers together. The wrapper also takes over the
// table's top margin, so the table's own is set to zero, or the gap would count twice. Both on
// paper and under the print-fidelity class the row is hidden and the padding removed with it,
// since hiding the row alone would leave an empty band above the table.
constexpr std::string_view kTableRules = R"CSS(.md-table-wrap {
    position: relative; margin-top: @GAP16@; padding-top: 28px; width: fit-content; max-width: 100%;
}
.md-table-wrap > table { margin-top: 0; }
.md-table-actions { display: flex; flex-direction: row; justify-content: flex-end; height: 28px; }
.md-table-wrap > .md-table-actions { position: absolute; top: 0; inset-inline-end: 0; }
.md-table-expand {
    -webkit-appearance: none; appearance: none; border: none; border-radius: 5px; padding: 3px 7px;
    background: transparent; color: var(--secondary, var(--text)); font: inherit; font-size: 13px; cursor: pointer;
}
.md-table-expand:hover { background: var(--code-bg); color: var(--text); }
.md-table-expand svg { display: block; }
.md-table-expand:focus-visible { outline: 2px solid var(--accent); outline-offset: 1px; }
td code, th code { white-space: inherit; overflow-wrap: inherit; word-break: inherit; }
.cm-md-table-cell .cm-md-inline-code { overflow-wrap: inherit; word-break: inherit; }
:root.velmora-print-fidelity .md-table-actions { display: none; }
:root.velmora-print-fidelity .md-table-wrap { padding-top: 0; }
@media print {
    .md-table-actions { display: none; }
    .md-table-wrap { padding-top: 0; }
})CSS";

}  // namespace

// Widens the indent of ordered lists whose data-xqv-digits attribute says their numbers need more
// than two digits. The attribute selector outweighs the core sheet's plain list rule, which gives
// 2.1em. That plain rule also sets the indent anew on nested lists, so a short list inside a long
// one does not inherit the wider value.
const std::string& orderedListDigitRules()
{
    static const std::string rules = [] {
        std::string text;
        // One and two digits need no rule, as the default indent serves them. Nine is the longest
        // list number CommonMark accepts; a larger attribute value would match nothing and fall
        // back to 2.1em.
        for (int digits = 3; digits <= 9; ++digits) {
            // The separator goes only between rules, so the text neither starts nor ends with a
            // line feed.
            if (!text.empty()) text += "\n    ";
            // Each digit beyond the second adds 1ch, the width of a "0" in the list's font: three
            // digits give 2.1em + 1ch, nine give 2.1em + 7ch.
            text += "ol[data-xqv-digits=\"" + platform::formatInteger(digits) +
                    "\"] { --xqv-list-indent: calc(2.1em + " + platform::formatInteger(digits - 2) + "ch); }";
        }
        return text;
    }();
    return rules;
}

// The palette and the element rules, complete with their paper version. Most print rules apply
// only while the root lacks the velmora-print-fidelity class: they force light colours, drop the
// screen padding and avoid breaks inside blocks. With the class set, those rules stand aside and
// the page keeps its screen look, so a new print rule has to be placed on the right side of that
// condition.
const std::string& coreStylesheet()
{
    static const std::string text = [] {
        // The dark block is completed first, with its syntax colours in place, so that the next
        // step can insert it as finished text at both @DARK@ slots.
        const std::string dark =
            filledSlots(kDarkValues, {{"HL_DARK", highlightDeclarations(darkHighlightColours(), "    ")}});
        // The light syntax colours go only into the palette's first block, which applies to every
        // page; the dark blocks then override them along with the other colours.
        std::string palette =
            filledSlots(kPalette, {{"DARK", dark}, {"HL_LIGHT", highlightDeclarations(lightHighlightColours(), "    ")}});
        // Two passes, because the shared metric table does not hold the digit rules: this one
        // fills the sizes and leaves @DIGITS@ standing for the next. A new size used in the core
        // template has to be added to metricSlots, while text generated for the core alone fits
        // the second pass.
        std::string core = filledSlots(kCore, metricSlots());
        // The digit rules land after the general list rule and before the marker rules. Calling
        // orderedListDigitRules while this static is being built is fine, as it does not call back
        // into coreStylesheet.
        core = filledSlots(core, {{"DIGITS", orderedListDigitRules()}});
        // No separator is needed: the core template begins with a line feed, which ends the
        // palette's last line.
        return palette + core;
    }();
    return text;
}

const std::string& highlightClassRules()
{
    // Copied as it stands into a string, without a filling pass, so a slot added to these rules
    // would reach the page unfilled.
    static const std::string text(kHighlightRules);
    return text;
}

const std::string& tableStylesheet()
{
    // Only the GAP16 slot occurs in this template, but passing the whole table lets it use the
    // other metrics without a change here.
    static const std::string text = filledSlots(kTableRules, metricSlots());
    return text;
}

const std::string& baseStylesheet()
{
    // The table rules must follow the core. Inside cells, "td code" and the core's ":not(pre) >
    // code" weigh the same, so only the later position lets the cell's own wrapping win; put
    // first, they would lose, and inline code in cells could break at any character. The two
    // accessors before it may be building their own statics at this point, which works because
    // neither depends on this one.
    static const std::string text = coreStylesheet() + "\n" + highlightClassRules() + "\n" + tableStylesheet();
    return text;
}

// Rules for printing a page as it looks on screen. Selectors here require the
// velmora-print-fidelity class on the root, but the @page margin cannot depend on a class: placed
// after the core sheet, this text changes the printed margins even without it. The break rule for
// Mermaid figures is needed because the core's own one is switched off by the class.
const std::string& printFidelityCSS()
{
    // The 820px width and the 32, 40 and 48px margins repeat MAX_WIDTH and the PAD values of
    // metricSlots as plain numbers. This text is not passed through the slots, so a change there
    // has to be made here too, or the printed column and margins drift from the screen. Body
    // padding is zero because the page margins take its place. The block display undoes the flex
    // column that the core gives the article on screen.
    static const std::string text = R"CSS(:root.velmora-print-fidelity body { box-sizing: border-box; width: 820px; padding: 0; }
:root.velmora-print-fidelity article.markdown-body { display: block; }
@media print {
    @page { margin: 32px 40px 48px; }
    :root.velmora-print-fidelity, :root.velmora-print-fidelity body { background: Canvas; }
    :root.velmora-print-fidelity .mermaid-figure { break-inside: avoid; }
})CSS";
    return text;
}

}  // namespace sorvane::render::MarkdownHTML
