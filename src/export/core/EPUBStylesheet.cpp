/*
 * Builds the one CSS text a book carries: fixed layout rules followed by syntax highlighting
 * rules. The highlighting part is kept as a template whose colours are variable references. Each
 * entry of the light palette is substituted into a copy of it by plain text replacement, so the
 * palette stays the single source of those colours. The joined text is made on the first request
 * and shared by later ones.
 */
#include "export/core/EPUBPackage.h"

#include "render/page/HighlightPalette.h"

#include <string>
#include <utility>
#include <vector>

namespace sorvane::exporting {
namespace {

// Reading systems differ in what CSS they support; these rules stay with
// plain properties and fixed colours, and use no custom properties.
constexpr std::string_view kBookRules = R"CSS(h1, h2, h3, h4, h5, h6 { margin: 1.4em 0 0.5em; line-height: 1.25; page-break-after: avoid; break-after: avoid; }
h1 { font-size: 1.6em; }
h2 { font-size: 1.35em; }
h3 { font-size: 1.15em; }
h4, h5, h6 { font-size: 1em; }
p { margin: 0 0 0.8em; }
ul, ol { margin: 0 0 0.8em; padding-inline-start: 1.6em; }
li > p { margin-bottom: 0.3em; }
li.task-list-item { list-style-type: none; }
li.task-list-item > p:first-of-type { display: inline; }
.md-source-list-indent-step { display: block; padding-inline-start: 1.6em; }
.md-source-list-line { display: block; }
.md-inline-tab { white-space: pre; }
/* Right-to-left paragraphs keep their own side. */
[dir="rtl"] { text-align: right; }
/* Quotes are marked by a rule on the side where the text begins. */
blockquote { margin: 1em 0; padding: 0; padding-inline-start: 1em; border-inline-start: 0.25em solid #b0b0b5; }
hr { margin: 1.5em 0; border: 0; border-top: 1px solid #b0b0b5; }
img { max-width: 100%; height: auto; }
figure { margin: 1em 0; text-align: center; }
sup { line-height: 0; }
mark { background: #fff3a3; color: #1d1d1f; }
pre, code, kbd, samp { font-family: monospace; }
code { font-size: 0.9em; }
/* Pages cannot scroll sideways, so long code lines wrap. */
pre { margin: 1em 0; padding: 0.7em 0.9em; border: 1px solid #e0e0e3; border-radius: 4px; background: #f7f7f8; color: #1d1d1f; font-size: 0.8em; line-height: 1.4; white-space: pre-wrap; word-wrap: break-word; overflow-wrap: break-word; }
pre code { font-size: 1em; }
/* Tables shrink their text instead of overflowing the page. */
table { margin: 1em 0; max-width: 100%; border-collapse: collapse; font-size: 0.85em; }
table.md-many-columns { font-size: 0.7em; }
th, td { padding: 0.3em 0.5em; border: 1px solid #b0b0b5; vertical-align: top; -webkit-hyphens: auto; hyphens: auto; }
th a, td a, th code, td code { overflow-wrap: anywhere; }
.md-frontmatter th { text-align: start; }
.md-fm-pill { margin-inline-end: 0.6em; }
.markdown-alert { margin: 1em 0; padding: 0.1em 0; padding-inline-start: 1em; border-inline-start: 0.25em solid #696969; }
.markdown-alert-title { font-weight: bold; }
.math-display { margin: 1em 0; text-align: center; }
.footnotes { font-size: 0.9em; }
.footnote-backref { text-decoration: none; }
summary { font-weight: bold; }
)CSS";

// The variable names here must match the palette's property names exactly, since a reference the
// palette does not list stays in the book as it is. Where selectors overlap, the more specific one
// wins whatever the order: .hljs-title.class_ beats the later .hljs-title, and .hljs-meta
// .hljs-keyword beats .hljs-keyword. The transparent background lets the box drawn by the pre rule
// show through.
constexpr std::string_view kHighlightTemplate = R"CSS(.hljs { color: var(--hl-plain); background: transparent; }
.hljs-keyword, .hljs-literal, .hljs-variable.language_, .hljs-template-tag, .hljs-name, .hljs-selector-tag, .hljs-section, .hljs-bullet { color: var(--hl-keyword); }
.hljs-string, .hljs-regexp, .hljs-meta .hljs-string { color: var(--hl-string); }
.hljs-number, .hljs-char, .hljs-symbol { color: var(--hl-number); }
.hljs-comment, .hljs-quote, .hljs-formula { color: var(--hl-comment); }
.hljs-doctag { color: var(--hl-doc-keyword); }
.hljs-type { color: var(--hl-type); }
.hljs-built_in { color: var(--hl-builtin); }
.hljs-title.class_, .hljs-title.class_.inherited__ { color: var(--hl-declaration); }
.hljs-title, .hljs-title.function_ { color: var(--hl-function); }
.hljs-variable, .hljs-template-variable, .hljs-property, .hljs-selector-class, .hljs-selector-id, .hljs-selector-attr, .hljs-selector-pseudo { color: var(--hl-variable); }
.hljs-meta, .hljs-meta .hljs-keyword { color: var(--hl-preprocessor); }
.hljs-attr, .hljs-attribute { color: var(--hl-attribute); }
.hljs-link { color: var(--hl-url); }
.hljs-subst, .hljs-operator, .hljs-punctuation, .hljs-params { color: var(--hl-plain); }
.hljs-emphasis { font-style: italic; }
.hljs-strong { font-weight: 600; }
.hljs-addition { color: var(--hl-variable); background-color: color-mix(in srgb, var(--hl-variable) 12%, transparent); }
.hljs-deletion { color: var(--hl-string); background-color: color-mix(in srgb, var(--hl-string) 12%, transparent); })CSS";

// Replaces in place, from left to right. The searched text must not be empty: an empty one matches
// at every position, so the loop would never reach npos.
void replaceEvery(std::string& text, std::string_view what, std::string_view with)
{
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // searched text is not replaced again. With "#1d1d1f" put in at position 14, the next search
    // starts at 21.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The highlight rules with each palette variable written as its colour.
std::string resolvedHighlightRules()
{
    std::string rules(kHighlightTemplate);
    // Substitution also reaches inside color-mix(), which stays in the result with a fixed colour
    // as its argument. A reader that does not know color-mix() drops just that background
    // declaration and keeps the text colour set beside it.
    for (const render::MarkdownHTML::HighlightColour& colour : render::MarkdownHTML::lightHighlightColours()) {
        // A palette value of "var(--text)" points to a page variable that the book's rules never
        // define, so it becomes the same dark grey that the pre and mark rules use.
        const std::string_view value = colour.value == "var(--text)" ? "#1d1d1f" : colour.value;
        // Searching for the whole reference, closing bracket included, keeps a property from
        // matching the start of a longer name. The property has to carry its two leading dashes,
        // as in "--hl-type", to be found.
        replaceEvery(rules, "var(" + std::string(colour.property) + ")", value);
    }
    return rules;
}

}  // namespace

const std::string& EPUBPackage::stylesheet()
{
    // A function-local static is initialised once, even when several threads arrive together, and
    // the returned reference stays valid until the program's static objects are destroyed. The
    // newline is added because the highlight template, unlike the book rules, ends without one.
    static const std::string css = std::string(kBookRules) + resolvedHighlightRules() + "\n";
    return css;
}

}  // namespace sorvane::exporting
