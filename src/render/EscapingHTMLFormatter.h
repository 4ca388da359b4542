#pragma once

#include "render/CmarkNodes.h"

#include <cmark-gfm.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::render {

class CodeHighlighting;

/// Writes the article HTML of one parsed Markdown document: every block with
/// its source-position attributes, blank-line markers between top-level
/// blocks, alerts, list-like lines, tables with their cell source, code
/// blocks highlighted through `codeHighlighter`.
///
/// A plain value: fill the given fields, call visitDocument once, take
/// `result`. Values share nothing, so any number may run at once on
/// different threads; one value is used by one thread at a time. The walk
/// cannot fail: missing positions or lines give plainer output.
struct EscapingHTMLFormatter {
    /// One paragraph line inside a list that the author wrote as a deeper
    /// list item (the parser took it as a continuation line).
    struct SourceIndentedListLine {
        int sourceLine = 0;
        int extraDepth = 0;
        std::string displayMarker;
        std::string prefixToStrip;
        std::optional<bool> taskChecked;
        bool operator==(const SourceIndentedListLine&) const = default;
    };

    // ---- Output ----
    std::string result;

    // ---- Given by the caller ----
    /// Added to every parsed line number written into an attribute.
    int sourceLineOffset = 0;
    bool highlightsCode = true;
    /// The Markdown before the placeholder passes, split at every line feed
    /// (splitSourceLines). Views into text the caller keeps alive.
    std::vector<std::string_view> sourceLines;
    /// The text that was parsed, split the same way.
    std::vector<std::string_view> parsedSourceLines;
    bool detectsBareURLs = false;
    /// A soft break is a line feed (true) or a visible break (false).
    bool strictLineBreaks = true;
    /// Nothing means plainCodeHighlighting().
    const CodeHighlighting* codeHighlighter = nullptr;
    /// Whether heading nodes get ` id="md-heading-N"`, N counting the heading
    /// nodes of the walk from 0. Headings written as raw HTML are not heading
    /// nodes: they keep their own attributes and take no number, so the
    /// numbers match the outline's.
    bool numbersHeadings = false;

    // ---- Working state (start values; the walk puts them back) ----
    int markdownLinkDepth = 0;
    std::vector<std::string> rawHTMLLinkExclusions;
    bool inTableHead = false;
    int tableCellDepth = 0;
    std::optional<char32_t> tableCellPreviousScalar;
    std::optional<std::vector<std::optional<ColumnAlignment>>> tableColumnAlignments;
    std::optional<std::vector<std::vector<std::string>>> tableSourceRows;
    int currentTableColumn = 0;
    int currentTableRow = 0;
    int listDepth = 0;
    std::optional<std::string> sourceListPrefixToStrip;
    /// The number of the next heading node (kept after the walk).
    std::int64_t nextHeadingID = 0;

    // ---- Operations ----
    /// Appends the article HTML of a document node to `result`.
    void visitDocument(cmark_node* document);
    /// ` data-source-line="S" data-source-start="S" data-source-end="E"`
    /// for a node with a range, empty otherwise.
    std::string sourceAttributes(cmark_node* node) const;
    /// Whether a strikethrough node's source opens with two tildes.
    bool hasDoubleTildeSource(cmark_node* strikethrough) const;
    /// The list-like line that begins with the inline node after a break.
    std::optional<SourceIndentedListLine> sourceIndentedListLine(cmark_node* after) const;
    /// The source text of each cell of a table node, read from sourceLines.
    std::optional<std::vector<std::vector<std::string>>> tableSourceRowsFor(cmark_node* table) const;
    /// Cell text HTML with <wbr> after CJK closing marks and before opening
    /// brackets; reads and updates tableCellPreviousScalar.
    std::string insertTableLineBreaks(std::string_view html);
    /// The same, appended to `out`.
    void appendTableLineBreaks(std::string& out, std::string_view html);
    /// The rest of parsed line `line` from byte column `column` (from 1).
    std::string_view sourceText(int line, int column) const;
    /// The HTML of one text node's text: bare http(s) addresses as links when
    /// detectsBareURLs is set and no Markdown or raw-HTML link, code, pre,
    /// script, style or textarea element is open; highlight marks and escapes
    /// everywhere (renderHighlightMarks otherwise). `source`, the bytes the
    /// text was parsed from when known, gives each address as it was typed:
    /// smart punctuation does not turn its "--" or "'" into a dash or a
    /// curly quote.
    std::string linkBareURLs(std::string_view text, std::string_view source = {}) const;

private:
    void visit(cmark_node* node);
    void visitChildren(cmark_node* node);
    void visitFlattened(cmark_node* node);
    void visitParagraph(cmark_node* node);
    void visitListParagraph(cmark_node* node);
    void visitHeading(cmark_node* node);
    void visitBlockQuote(cmark_node* node);
    bool visitAlert(cmark_node* node);
    void visitList(cmark_node* node);
    void visitItem(cmark_node* node);
    void visitCodeBlock(cmark_node* node);
    void prepareCodeBlocks(cmark_node* document);
    void visitTable(cmark_node* node);
    void visitTableRow(cmark_node* node);
    void visitTableCell(cmark_node* node);
    void visitText(cmark_node* node);
    void visitCode(cmark_node* node);
    void visitHTMLInline(cmark_node* node);
    void visitStrikethrough(cmark_node* node);
    void visitLink(cmark_node* node);
    void visitImage(cmark_node* node);
    void visitInlineAttributes(cmark_node* node);
    void appendTextHTML(std::string_view text, std::string_view source);
    std::string_view textSource(cmark_node* text) const;
    void appendSourceAttributes(cmark_node* node);

    int depth_ = 0;
    int gridColumn_ = 0;
};

/// Splits text into the parser's lines, the way the formatter's line arrays
/// are made: at every line feed, and at a carriage return that no line feed
/// follows; a carriage return stays at the end of its line.
std::vector<std::string_view> splitSourceLines(std::string_view text);

/// ` data-xqv-digits="n"` for an ordered list whose last number has 3 or more
/// digits (n at most 9), else empty.
std::string orderedListDigitsAttribute(cmark_node* list);

/// The start line of a node, or of its first descendant that has one.
std::optional<int> startLine(cmark_node* node);

/// Alert kinds of block quotes that open with a marker like "[!NOTE]".
enum class AlertKind { Note, Tip, Important, Warning, Caution };
/// The kind whose marker begins the (lower-cased) text, and the marker length.
std::optional<std::pair<AlertKind, std::size_t>> alertKind(std::string_view lowercasedText);
std::string alertIconSVG(AlertKind kind);

}  // namespace sorvane::render
