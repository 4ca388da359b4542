#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvane::render {

class CodeHighlighting;

namespace MarkdownHTML {

// Footnotes are handled around the parse (the parser runs without its
// footnote extension): protectFootnotes takes the definitions out and puts a
// placeholder word in place of each reference; after the article is written
// restoreFootnoteReferences turns the words into superscript links and
// footnotesSectionHTML builds the section appended to the article.

/// A footnote that is both defined and referenced, in numbering order.
struct FootnoteDefinition {
    std::string key;      // label trimmed and lower-cased; references match by key
    std::string label;    // as written in the definition
    std::string content;  // first line's text and continuation lines, unindented
    int number = 0;       // from 1, in order of first reference
    int sourceLine = 0;   // line (from 1, as the parser counts) of the protected text where it starts
    bool operator==(const FootnoteDefinition&) const = default;
};

/// One replaced reference, in text order.
struct FootnoteReference {
    int number = 0;   // of the footnote it refers to
    int ordinal = 0;  // 1 for the first reference to that footnote, 2 ...
    std::string written;  // the reference as written, "[^label]"
    bool operator==(const FootnoteReference&) const = default;
};

struct ProtectedFootnotes {
    std::string text;
    std::vector<FootnoteDefinition> definitions;
    std::vector<FootnoteReference> references;
    bool operator==(const ProtectedFootnotes&) const = default;
};

/// A stored definition, before numbering.
struct ExtractedFootnote {
    std::string label;
    std::string content;
    int sourceLine = 0;
    bool operator==(const ExtractedFootnote&) const = default;
};

/// The text with every definition's lines emptied (line numbers kept), and
/// the definitions by key (a later one with the same key wins). Lines inside
/// fenced code blocks, also those in list items and block quotes, are shown
/// code, never definitions. Lines end
/// at LF; a CR before it is not part of the line's text.
std::pair<std::string, std::map<std::string, ExtractedFootnote>> extractFootnoteDefinitions(std::string_view text);

/// Takes the definitions out and replaces every reference that has one by a
/// placeholder; references in code spans and code blocks (fenced or
/// indented) stay as written. A text without "[^"
/// comes back unchanged with no footnotes. Pure; any thread.
ProtectedFootnotes protectFootnotes(std::string_view markdown);

/// The placeholder written for reference `index` (into the reference list).
std::string footnoteReferenceToken(std::size_t index);

/// "fnref-N", or "fnref-N-k" for the k-th reference (k > 1).
std::string footnoteReferenceID(int number, int ordinal);

/// The superscript link of one reference.
std::string footnoteReferenceHTML(const FootnoteReference& reference);

/// The article HTML with every reference placeholder replaced by its link;
/// unchanged when there are no references.
std::string restoreFootnoteReferences(std::string_view html, const std::vector<FootnoteReference>& references);

/// The back links placed into a footnote's last paragraph (or appended).
std::string appendFootnoteBackReferences(const std::vector<std::string>& links, std::string_view contentHTML);

/// What a footnote body is rendered with besides the parser and formatter:
/// the code highlighter the article uses (nothing: plain) and the diagram
/// pass, which answers the HTML and whether it made a figure (nothing: no
/// figures).
struct FootnoteRendering {
    const CodeHighlighting* codeHighlighter = nullptr;
    std::function<std::pair<std::string, bool>(std::string_view)> mermaidFigures;
    /// When set, heading nodes are numbered "md-heading-N" from this counter,
    /// which is advanced past them (the body's headings come first).
    std::int64_t* nextHeadingID = nullptr;
};

struct RenderedFootnotes {
    std::string html;
    bool containsMath = false;
    bool containsMermaid = false;
    bool operator==(const RenderedFootnotes&) const = default;
};

/// A footnote's text as a small document of its own: math protected,
/// highlights marked, parsed, formatted with source lines offset by
/// `sourceLineOffset`, diagrams and math put in. References inside stay text.
RenderedFootnotes renderFootnoteContent(std::string_view content, int sourceLineOffset, bool strictLineBreaks,
                                        const FootnoteRendering& rendering = {});

/// The footnotes section: one list item per definition, with back links to
/// each of its references; empty with false flags when there are none.
RenderedFootnotes footnotesSectionHTML(const std::vector<FootnoteDefinition>& definitions,
                                       const std::vector<FootnoteReference>& references, int sourceLineOffset,
                                       bool strictLineBreaks, const FootnoteRendering& rendering = {});

/// The same section appended to `html` (the article it ends), so that a
/// large article is not copied once more to take it; the answer's html is
/// empty.
RenderedFootnotes appendFootnotesSection(std::string& html, const std::vector<FootnoteDefinition>& definitions,
                                         const std::vector<FootnoteReference>& references, int sourceLineOffset,
                                         bool strictLineBreaks, const FootnoteRendering& rendering = {});

}  // namespace MarkdownHTML
}  // namespace sorvane::render
