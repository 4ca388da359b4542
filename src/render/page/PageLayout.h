#pragma once

#include "render/settings/DocumentFontSetting.h"
#include "render/settings/ReaderLayoutSetting.h"
#include "render/settings/TextAlignmentSetting.h"
#include "render/page/MarkdownHTMLPage.h"

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::render::MarkdownHTML {

// ---- The page layout shared by every page the builder writes -----------------------
//
// The preview's page, the page written to an HTML file and the preview
// plug-in's page carry the same pieces in the same order; they differ only
// in the choices below. Pure apart from once-built constant texts; any
// thread; never fails.

/// What the passes made of the document: the article's content (front-matter
/// table, body, footnotes section) and what the page needs to finish it.
struct PageArticle {
    std::string html;
    bool containsMath = false;
    bool containsMermaid = false;
    /// A code block still needs colouring in the page.
    bool containsCode = false;
    bool operator==(const PageArticle&) const = default;
};

/// The text passes in the page builder's order around one parse. `markdown`
/// must be valid UTF-8.
PageArticle buildPageArticle(std::string_view markdown, bool strictLineBreaks);

/// The reader settings that shape a page.
struct PageReaderSettings {
    preview::DocumentFontSetting font = preview::DocumentFontSetting::system;
    preview::ReaderLayoutSetting layout;
    bool strictLineBreaks = false;
    preview::TextAlignmentSetting alignment = preview::TextAlignmentSetting::automatic;

    /// The settings stored in `suite` (null: the defaults).
    static PageReaderSettings read(const platform::UserDefaults* suite);
    bool operator==(const PageReaderSettings&) const = default;
};

/// The choices that tell one kind of page from another.
struct PageLayoutOptions {
    /// The html element's data-xqv-color-scheme attribute; none: no attribute.
    std::optional<std::string> colorScheme;
    /// The base element's address (escaped here); none: no base element.
    std::optional<std::string> baseHref;
    /// The page's top clearance in pixels.
    double topClearance = 0.0;
    /// The rules inside the theme-override style element.
    std::string themeOverrideCSS;
    /// The width rule; none writes nothing in its place.
    std::optional<ContentWidth> contentWidth;
    /// Libraries fetched through the asset scheme after the first paint
    /// (true), or written into the page (false).
    bool lazyLibraries = true;
    /// A hidden page made ahead of use: hidden article, no source script.
    bool warmup = false;
    /// The body scripts begin with the call that fills the article from its
    /// template, for pages whose libraries are inline and would run first.
    bool populateFirst = false;
    /// The page carries a Content-Security-Policy that lets only the
    /// builder's own scripts (marked with a fresh nonce) and the asset
    /// scheme's libraries run.
    bool contentSecurityPolicy = false;

    /// The document window's preview.
    static PageLayoutOptions preview(std::string_view baseHref, ContentWidth contentWidth,
                                     const std::optional<ThemeOverrides>& themeOverrides, bool warmup);
    /// A page that opens on its own, without the application: libraries
    /// inline, no theme colours, no width rule, filled in at once.
    static PageLayoutOptions standalone(std::optional<std::string> baseHref);
};

/// The whole page around an article: from the document type line to the
/// closing html tag. `markdown` is the document's text for the source script.
std::string layoutPage(const PageLayoutOptions& options, const PageArticle& article, std::string_view markdown,
                       const PageReaderSettings& settings);

}  // namespace sorvane::render::MarkdownHTML
