#pragma once

#include <string>
#include <string_view>

// Scripts that the preview web view evaluates in its page, as texts. Each
// evaluates to its answer (the completion value), page pixels unless said
// otherwise; the caller converts to view points. All functions may be called
// from any thread and never fail; numbers are written locale-independently.
namespace sorvane::preview::PreviewScripts {

// ---- Page bridge -------------------------------------------------------------

/// The user script added at document start to the main frame of every preview
/// page: while `window.velmoraPointerTracking` is truthy it posts at most one
/// "pointerPosition" per animation frame for pointer moves over the article;
/// a right click on a link posts "linkContextMenu" with the resolved URL, and
/// a right click elsewhere without selected text shows no menu. Built once.
const std::string& pointerTrackingScript();

// ---- In-page find ------------------------------------------------------------

/// Highlights every match of `query` in the article (marks of class
/// "md-search-highlight", the current one also "md-search-highlight-current")
/// and answers { top, bottom, index, total }: the current match's page top
/// and bottom (null without matches), its number from 1 and the match count
/// (0 and 0 without matches). Repeating the previous query and mode steps
/// forwards or, with `backwards`, backwards; the empty query clears.
/// `beginsWith` counts only matches at the start of a word.
std::string findScript(std::string_view query, bool beginsWith, bool backwards);

/// Appends a short-lived "md-search-burst" span over the current match;
/// answers nothing. Built once.
const std::string& flashCurrentMatchScript();

// ---- Scrolling and positions ---------------------------------------------

/// Answers the page tops of all headings (ids "md-heading-N") in document
/// order, as an array of numbers. Built once.
const std::string& headingOffsetsScript();

/// Answers the page top of heading `index` (from 0), or null.
std::string documentYForHeadingIndexScript(int index);

/// Answers the page top of the target of URL fragment `fragment` (without
/// "#"): the element with that id, else the heading with that slug, else the
/// document for "" and "top"; null when nothing matches.
std::string documentYForFragmentScript(std::string_view fragment);

/// Answers { position, gap } for page y `documentY`: the fractional source
/// line at that y, and the pixels from y down to the first block when y lies
/// above it (gap missing or 0 otherwise); null without measurable blocks.
std::string sourceScrollAnchorScript(double documentY);

/// Answers the page y of fractional source line `sourcePosition`, or null
/// without measurable blocks.
std::string documentYForSourcePositionScript(double sourcePosition);

/// Scrolls the page to page y `top`, smoothly or at once; answers nothing.
std::string scrollToDocumentYScript(double top, bool smooth);

/// Scrolls the page at once so that fractional source line `sourcePosition`
/// lies at its top (to the page's top when `toPageTop`), and answers that
/// line's page y, or null without measurable blocks (then nothing moves).
std::string scrollToSourcePositionScript(double sourcePosition, bool toPageTop);

/// A number as JavaScript source: shortest round-trip decimal, "0" for values
/// that are not finite.
std::string javaScriptNumber(double value);

}  // namespace sorvane::preview::PreviewScripts
