#pragma once

#include "platform/defaults/UserDefaults.h"
#include "platform/text/RegularExpression.h"
#include "render/MarkdownHTMLThemeOverrides.h"

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::render::MarkdownHTML {

// ---- The page builder -------------------------------------------------------------
//
// One Markdown text to one complete HTML page for the preview: the reader
// settings are read from the suite shared with the preview plug-in, the text
// passes run in their fixed order around the parse, and the page template
// wraps the article with the stylesheet, the settings as CSS and the page
// scripts. Pure apart from once-built constant texts; any thread, also
// several at once; never fails.

/// The width style of the page.
enum class ContentWidth { centered = 0, hostCentered = 1, full = 2 };

/// The builder's result.
struct RenderedHTML {
    /// The whole page, from the document type line to the closing html tag.
    std::string html;
    /// The article's content (front-matter table, body, footnotes section),
    /// not escaped for the page template.
    std::string articleHTML;
    /// The Markdown given, unchanged.
    std::string markdown;
    bool containsMath = false;
    bool containsMermaid = false;
    /// A code block still needs colouring in the page.
    bool containsCode = false;

    bool operator==(const RenderedHTML&) const = default;
};

/// Builds the page. `label` names the render in the timing log ("display",
/// "warmup"); `baseHref` is the document folder's base URL in the asset
/// scheme; a warmup page is hidden and carries no source. Reads the reader
/// settings from sharedDefaultsSuite().
RenderedHTML renderPage(std::string_view label, std::string_view markdown, std::string_view baseHref,
                        ContentWidth contentWidth, const std::optional<ThemeOverrides>& themeOverrides, bool warmup);

/// The same with the reader settings read from `suite` (null: defaults).
RenderedHTML renderPage(std::string_view label, std::string_view markdown, std::string_view baseHref,
                        ContentWidth contentWidth, const std::optional<ThemeOverrides>& themeOverrides, bool warmup,
                        const platform::UserDefaults* suite);

/// Every h1-h6 start tag, raw HTML ones included, gets ` id="md-heading-N"` after its attributes, N
/// counting from 0 in document order. Other text is copied unchanged.
std::string addHeadingIDs(std::string_view html);

/// "<h([1-6])([^>]*)>"
const platform::RegularExpression& headingTagPattern();

/// A pre element whose code element is neither a Mermaid block nor already
/// coloured by the application (data-hljs-done).
const platform::RegularExpression& pendingCodePattern();

/// Whether `html` holds a match of pendingCodePattern(), found without a
/// pattern search per pre element.
bool hasPendingCode(std::string_view html);

}  // namespace sorvane::render::MarkdownHTML
