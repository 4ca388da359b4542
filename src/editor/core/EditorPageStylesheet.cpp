/*
 * Builds the CSS of the editor page by filling named slots in one constant template. The template
 * declares its main colours as custom properties on :root, a light set and then a dark set, and
 * later rules read them through var(). stylesheet() supplies the slot texts: highlight colours and
 * table rules come from the preview's helpers, sizes from constants, and the width choice and the
 * two backgrounds from the configuration. A marker such as @BODY@ in the template and its name in
 * the slot list belong together and have to be renamed together. No state is kept here between
 * calls.
 */
#include "editor/core/EditorPageStylesheet.h"

#include "editor/core/EditorHTML.h"
#include "platform/text/NumberFormatting.h"
#include "render/page/HighlightPalette.h"
#include "render/page/PageStylesheet.h"
#include "render/page/StylesheetSlots.h"

#include <string_view>
#include <utility>
#include <vector>

namespace sorvane::editor::EditorHTML {
namespace {

// Joins number and unit without a space, because CSS reads "40 px" as two separate tokens and
// drops the declaration. The unit matters most inside calc(): "-8px - @CONTROL@" can only subtract
// a length from a length, and "@BODY@ * 1.5" needs a length on one side and a plain number on the
// other. The top clearance is a length divided by a plain number: 32px with a zoom variable of 2
// gives 16px, and with the variable unset the fallback of 1 leaves 32px. A bare number from here
// would make those declarations invalid.
std::string px(double value) { return platform::formatShortestKeepingPoint(value) + "px"; }

// The other desktop's system colour names (label, secondary label, ...) are
// unknown to WebKitGTK, and a custom property holding one makes every
// var() use of it invalid: text would fall back to black on the dark page.
// They are written out with the preview stylesheet's values, and the
// keyboard-focus "AccentColor" becomes the page accent.
constexpr std::string_view kRules = R"CSS(:root {
    color-scheme: light dark;
    --text: rgba(0, 0, 0, 0.847);
    --secondary: rgba(0, 0, 0, 0.498);
    --quote-border: rgba(0, 0, 0, 0.098);
    --grid: rgba(0, 0, 0, 0.098);
    --accent: var(--link);
    --link: rgb(0, 104, 218);
    --code-bg: #f9f9f9;
    --code-border: #f0f0f0;
@HL_LIGHT@
}
@media (prefers-color-scheme: dark) {
    :root {
        --text: rgba(255, 255, 255, 0.847);
        --secondary: rgba(255, 255, 255, 0.549);
        --quote-border: rgba(255, 255, 255, 0.098);
        --grid: rgba(255, 255, 255, 0.098);
        --link: rgb(65, 156, 255);
        --code-bg: #262626;
        --code-border: #323232;
@HL_DARK@
    }
}
html, body {
    margin: 0; padding: 0; height: 100%; overflow: hidden; overscroll-behavior-x: none;
    background: @LIGHT_BG@;
}
@media (prefers-color-scheme: dark) {
    html, body { background: @DARK_BG@; }
}
body {
    font-family: @SANS@; font-size: @BODY@; line-height: 1.5; color: var(--text);
    -webkit-font-smoothing: antialiased;
}
#editor, .cm-editor { height: 100%; }
.cm-editor, .cm-editor.cm-focused { outline: none; }
#editor .cm-scroller {
    overflow-x: hidden; overflow-y: auto; overscroll-behavior-x: none; padding-inline: @SIDE@;
    padding-top: calc(@TOP@ / var(--xqv-chrome-zoom, 1)); cursor: default; box-sizing: border-box;
    font-family: @SANS@ !important; font-size: @BODY@; line-height: 1.5;
}
#editor .cm-content {
    width: 100%; max-width: @MAX_WIDTH@; min-height: 100%; margin: 0 auto; padding: 0 0 @BOTTOM@;
    caret-color: var(--text); cursor: text; display: flex; flex-direction: column; align-items: stretch;
}
#editor .cm-line { padding: 0; white-space: pre-wrap; }
#editor .cm-line[dir="rtl"] { text-align: right; }
#editor .cm-line[dir="ltr"] { text-align: left; }
.cm-md-h1, .cm-md-h2, .cm-md-h3, .cm-md-h4, .cm-md-h5, .cm-md-h6 {
    font-weight: 600; line-height: 1.25; padding-top: calc(0.6rem + 0.5em);
}
.cm-md-h1 { font-size: 2em; }
.cm-md-h2 { font-size: 1.692em; }
.cm-md-h3 { font-size: 1.308em; }
.cm-md-h4 { font-size: 1.154em; }
.cm-md-h5 { font-size: 1em; }
.cm-md-h6 { font-size: 0.846em; }
#editor .cm-content > .cm-line:first-child { padding-top: 0; }
#editor .cm-line.cm-md-heading-after-blank { padding-top: 4px; }
#editor .cm-md-line-collapsed { height: 0; min-height: 0; line-height: 0; overflow: hidden; }
.cm-md-heading-marker, .cm-md-heading-marker * { color: var(--secondary); }
.cm-md-heading-source-hidden { visibility: hidden; }
.cm-md-heading-inactive { text-indent: calc(-1 * var(--cm-md-heading-prefix-width, 0px)); }
#editor .cm-md-setext-marker-line { height: 0; min-height: 0; line-height: 0; overflow: visible; position: relative; }
#editor .cm-md-setext-marker-line .cm-md-setext-source {
    position: absolute; inset-inline-start: 0; top: 0; font-size: @BODY@; line-height: 1.5;
    color: var(--secondary); white-space: nowrap;
}
#editor .cm-content > .cm-line.cm-md-quote {
    padding-inline-end: 1em; padding-top: var(--cm-md-quote-top);
    padding-bottom: calc(var(--cm-md-quote-bottom) + var(--cm-md-block-gap, 0px)); color: var(--secondary);
    background-repeat: no-repeat;
    background-size: 4px calc(100% - var(--cm-md-quote-top) - var(--cm-md-quote-bottom) - var(--cm-md-block-gap, 0px));
}
.cm-md-strong { font-weight: 600; }
.cm-md-emphasis { font-style: italic; }
.cm-md-strikethrough { text-decoration: line-through; }
.cm-md-highlight {
    background: rgba(255, 216, 77, 0.55); border-radius: 2px;
    -webkit-box-decoration-break: clone; box-decoration-break: clone;
}
.cm-md-inline-code {
    font-family: @MONO@; font-size: 0.9em; background: var(--code-bg); border: 0.5px solid var(--code-border);
    border-radius: 5px; padding: 0.15em 0.3em; overflow-wrap: anywhere;
    -webkit-box-decoration-break: clone; box-decoration-break: clone;
}
.cm-md-link { color: var(--link); }
.cm-md-url { color: var(--secondary); }
.cm-md-image-preview {
    display: inline-flex; flex-direction: column; max-width: 100%; vertical-align: middle; cursor: pointer;
}
.cm-md-image-preview img { max-width: 100%; max-height: 70vh; object-fit: contain; border-radius: 8px; }
.cm-md-image-line .cm-md-image-preview { vertical-align: top; }
.cm-md-image-preview.cm-md-image-error img { display: none; }
.cm-md-image-source { display: none; }
.cm-md-image-preview:hover .cm-md-image-source, .cm-md-image-preview:focus-within .cm-md-image-source,
.cm-md-image-preview:focus .cm-md-image-source {
    display: block; margin-top: 4px; padding: 3px 6px; color: var(--secondary);
    background: color-mix(in srgb, var(--code-bg) 82%, transparent); border-radius: 4px; white-space: pre-wrap;
}
#editor .cm-md-list-item { padding-inline-start: 2.1em; text-indent: -2.1em; }
.cm-md-bullet, .cm-md-bullet-source {
    display: inline-block; width: 2.1em; text-align: end; padding-inline-end: 0.75em; box-sizing: border-box;
    text-indent: 0; position: relative;
}
.cm-md-bullet { color: transparent; }
.cm-md-bullet::after {
    content: ""; position: absolute; width: 0; height: 0; border: 0.2em solid var(--link); border-radius: 50%;
    top: 50%; transform: translateY(-50%); inset-inline-end: 0.75em;
}
.cm-md-bullet-source { color: var(--secondary); }
.cm-md-ordered, .cm-md-ordered-source {
    display: inline-block; width: 2.1em; text-align: end; padding-inline-end: 0.5em; box-sizing: border-box;
    text-indent: 0; font-variant-numeric: tabular-nums;
}
.cm-md-ordered { color: var(--link); }
.cm-md-ordered-source { color: var(--secondary); }
#editor .cm-md-list-continuation, #editor .cm-md-task-line { text-indent: 0 !important; }
#editor .cm-md-list-item-gap { padding-top: @LIST_GAP@; }
.cm-md-task-completed { color: var(--secondary); text-decoration: line-through; }
.cm-md-task-marker input {
    -webkit-appearance: none; appearance: none; width: 0.9em; height: 0.9em; margin: 0;
    margin-inline-start: calc(-0.9em - 0.25em); margin-inline-end: 0.25em; vertical-align: calc(0.5cap - 0.45em);
    border: 1.5px solid var(--grid); border-radius: 25%; background: transparent; cursor: pointer;
}
.cm-md-task-marker input:checked {
    border-color: var(--accent); background-color: var(--accent);
    background-image: url("data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'%3E%3Cpath d='M4.4 8.4 7 11 11.6 5.4' fill='none' stroke='white' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/%3E%3C/svg%3E");
    background-size: 100% 100%; background-repeat: no-repeat;
}
#editor .cm-md-rule-line { height: 1px; line-height: 1px; }
.cm-md-hr { display: inline-block; width: 100%; border-top: 1px solid var(--grid); vertical-align: top; }
#editor .cm-md-code-card {
    position: relative; container-type: inline-size; display: grid; grid-template-columns: max-content;
    grid-auto-rows: max-content; align-content: start; overflow-x: auto; overflow-y: hidden;
    border: 0.5px solid var(--code-border); border-radius: 16px; background: var(--code-bg);
}
#editor .cm-md-code-card.cm-md-code-card-wrapped { grid-template-columns: minmax(0, 1fr); }
#editor .cm-md-codeblock {
    font-family: @MONO@; font-size: 1em; line-height: 1.3; padding: 0; white-space: pre; min-width: 100cqw;
    padding-inline-start: 16px;
}
#editor .cm-md-codeblock .cm-md-code-scroll-text { display: inline-block; padding-inline: 16px; }
#editor .cm-md-code-wrapped { white-space: pre-wrap; overflow-wrap: anywhere; padding-inline: 16px; min-width: 0; }
#editor .cm-md-code-fence-source-hidden { visibility: hidden; }
#editor .cm-md-code-language {
    position: sticky; inset-inline-start: 9px; margin-inline: 9px 10px; margin-top: calc(-8px - @CONTROL@);
    margin-bottom: 8px; width: calc(100cqw - 19px); height: 28px; display: flex; flex-direction: row;
    align-items: center; gap: 4px; z-index: 1; line-height: 1; white-space: nowrap;
}
#editor .cm-md-codeblock:not(.cm-md-code-wrapped) .cm-md-code-language { margin-inline-start: -7px; }
#editor .cm-md-code-wrapped .cm-md-code-language {
    position: relative; inset-inline-start: auto; margin-inline: -7px;
}
#editor .cm-md-code-language-input {
    flex: 0 1 14em; margin-inline-end: auto; min-width: 4.5em; padding: 2px 6px; border: 1px solid transparent;
    border-radius: 5px; background: transparent; color: var(--secondary); font: 11px/14px @SANS@;
}
#editor .cm-md-code-language-input::placeholder { opacity: 0.8; }
#editor .cm-md-code-language-input:hover { color: var(--text); }
#editor .cm-md-code-language-input:focus {
    background: color-mix(in srgb, var(--text) 4%, var(--code-bg)); color: var(--text);
    border-color: var(--grid); caret-color: var(--link); outline: none;
}
#editor .cm-md-code-action {
    width: 28px; height: 28px; border-radius: 50%; border: none; background: transparent; color: var(--secondary);
    cursor: pointer; padding: 0;
}
#editor .cm-md-code-action:hover { color: var(--text); background: color-mix(in srgb, var(--text) 10%, transparent); }
#editor .cm-md-code-action:focus-visible { outline: 2px solid var(--accent); outline-offset: 1px; }
#editor .cm-md-frontmatter {
    font-family: @MONO@; font-size: 0.82em; line-height: 1.6; color: var(--secondary);
    background: color-mix(in srgb, var(--code-bg) 50%, transparent); padding: 0 14px;
}
#editor .cm-content > .cm-line.cm-md-frontmatter-first { border-radius: 15px 15px 0 0; padding-top: 8px; }
#editor .cm-content > .cm-line.cm-md-frontmatter-last { border-radius: 0 0 15px 15px; padding-bottom: 8px; }
#editor .cm-content > .cm-line.cm-md-frontmatter-first.cm-md-frontmatter-last { border-radius: 15px; }
.cm-md-frontmatter-delim { opacity: 0.45; }
.cm-md-fence-info { color: var(--secondary); }
.cm-md-mermaid-preview {
    position: relative; margin: 0 auto; width: 100%; --mm-max-height: min(70vh, 720px);
    max-width: calc(var(--mm-max-height) * var(--mm-aspect, 4 / 3)); aspect-ratio: var(--mm-aspect, 4 / 3);
    max-height: var(--mm-max-height); overflow: hidden; border-radius: 15px; background: var(--code-bg); cursor: text;
}
.cm-md-mermaid-stage {
    position: absolute; inset: 0; padding: 16px; box-sizing: border-box; display: flex; align-items: center;
    justify-content: center; color: var(--secondary);
}
.cm-md-mermaid-stage svg { width: 100%; height: 100%; max-width: none; }
.cm-md-mermaid-error { border: 1px solid color-mix(in srgb, #d1242f 45%, transparent); }
@TABLE_ACTIONS@
.cm-md-table { font-family: @MONO@; font-size: 0.88em; }
.cm-md-table-widget {
    position: relative; width: fit-content; max-width: 100%; margin: 0; overflow: visible;
    font-family: @SANS@; font-size: @BODY@; line-height: 1.5;
}
.cm-md-table-widget:focus { outline: none; }
.cm-md-table-scroll { width: fit-content; max-width: 100%; overflow-x: auto; }
.cm-md-table-grid { width: 100%; border-collapse: collapse; table-layout: auto; }
.cm-md-table-grid th, .cm-md-table-grid td {
    padding: 0; border-top: 1px solid var(--grid); border-bottom: 1px solid var(--grid);
    text-align: left; vertical-align: top;
}
.cm-md-table-grid th { font-weight: 600; }
.cm-md-table-cell {
    min-height: calc(@BODY@ * 1.5); padding: 8px 12px; outline: none; white-space: pre-wrap;
    overflow-wrap: normal; word-break: keep-all; cursor: text;
}
.cm-md-table-cell[data-table-editing] { word-break: normal; }
th .cm-md-table-cell:empty[data-placeholder]::before {
    content: attr(data-placeholder); color: var(--secondary); font-weight: 400; opacity: 0.72; pointer-events: none;
}
.cm-md-table-cell:focus { background: color-mix(in srgb, var(--accent) 8%, transparent); }
.cm-md-table-cell.is-table-part-selected { background: color-mix(in srgb, var(--accent) 16%, transparent); }
html[data-page-scrolling="true"], html[data-page-scrolling="true"] body { height: auto; overflow: visible; }
html[data-page-scrolling="true"] { overflow-x: hidden; overflow-y: auto; }
html[data-page-scrolling="true"] #editor, html[data-page-scrolling="true"] .cm-editor { height: auto; }
html[data-page-scrolling="true"] #editor .cm-scroller { overflow: visible; }
.hl-keyword { color: var(--hl-keyword); }
.hl-string { color: var(--hl-string); }
.hl-comment { color: var(--hl-comment); }
.hl-number { color: var(--hl-number); }
.hl-type { color: var(--hl-type); }
.hl-function { color: var(--hl-function); }
.hl-attribute { color: var(--hl-attribute); }
.hl-builtin { color: var(--hl-builtin); }
.hl-declaration { color: var(--hl-declaration); }
.hl-plain { color: var(--hl-plain); }
.hl-property { color: var(--hl-variable); }
.hl-meta { color: var(--hl-preprocessor); })CSS";

}  // namespace

// The order of the template's rules is part of the result. The dark :root block has the same
// specificity as the light one and wins only by coming later. It does not repeat --accent, which
// is var(--link) and so picks up the dark link colour by itself. The column is limited to 820px
// unless fullWidth turns the limit off: in a 1000px scroller the 40px side paddings leave 920px,
// so the limited column gets 50px margins on both sides, while the full-width one takes all 920px.
// Scroll bars are left out of this sum.
std::string stylesheet(const Configuration& configuration)
{
    // A raw string, since the family name with spaces carries its own double quotes. The browser
    // takes the first family it can find, so the generic sans-serif has to stay last. The text
    // must remain a bare list without a semicolon: the template adds that itself, one rule puts
    // !important after the list, and the code language field uses it at the end of the font
    // shorthand, where only a family list may stand. The table widget names this list again
    // together with the body size and line height, so its cells do not take on the monospaced font
    // of .cm-md-table.
    static constexpr std::string_view kSans = R"(-apple-system, BlinkMacSystemFont, "SF Pro Text", system-ui, sans-serif)";
    // Used for inline code, code blocks, front matter and table source lines, with the generic
    // monospace last as the fallback. The sizes beside it in the template are relative, so they
    // follow the surrounding text: with a 20px parent, inline code at 0.9em is 18px and front
    // matter at 0.82em is 16.4px. The list marker widths are in em for the same reason. A 2.1em
    // padding is cancelled by a -2.1em indent on the first line, and the 2.1em marker box then
    // brings the text back level with the wrapped lines below it.
    static constexpr std::string_view kMono = R"(ui-monospace, "SF Mono", Menlo, monospace)";
    // The two highlight slots stand inside :root blocks, so their texts must be plain
    // declarations; the last argument is the indentation of the block they land in. TABLE_ACTIONS
    // stands between rules and must be whole rules. The .hl-property and .hl-meta classes read
    // --hl-variable and --hl-preprocessor, so the palettes have to declare those names. LIST_GAP
    // is a fifth of the body size: a size of 15 would give 3px. A marker left in the CSS would
    // cost the declaration around it, because the browser discards what it cannot parse.
    return render::MarkdownHTML::filledSlots(kRules, {
        {"HL_LIGHT", render::MarkdownHTML::highlightDeclarations(render::MarkdownHTML::lightHighlightColours(), "    ")},
        {"HL_DARK", render::MarkdownHTML::highlightDeclarations(render::MarkdownHTML::darkHighlightColours(), "        ")},
        {"TABLE_ACTIONS", render::MarkdownHTML::tableStylesheet()},
        {"MAX_WIDTH", configuration.fullWidth ? std::string("none") : platform::formatInteger(820) + "px"},
        {"TOP", px(kTopClearance)},
        {"SIDE", px(40.0)},
        {"BOTTOM", px(48.0)},
        {"BODY", px(kBodySize)},
        {"LIST_GAP", px(kBodySize * 0.2)},
        {"CONTROL", px(kCodeLanguageControlHeight)},
        {"SANS", std::string(kSans)},
        {"MONO", std::string(kMono)},
        // Configuration texts last, so nothing in them is taken for a slot.
        {"LIGHT_BG", configuration.lightPageBackground},
        {"DARK_BG", configuration.darkPageBackground},
    });
}

}  // namespace sorvane::editor::EditorHTML
