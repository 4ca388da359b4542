/*
 * Finds the destinations of matching inline images and splices a new path into the Markdown. The
 * parser tells which nodes are images and where they lie, but not where the destination sits
 * inside them, so a small scanner reads each image's source text again to find it. Text that may
 * hold footnotes is handled in two parts, the article and each footnote's content, and offsets
 * found in a footnote are mapped back to the source. The results are byte ranges in one sanitized
 * copy of the text, sorted and replaced in a single forward pass.
 */
#include "preview/core/ImageSourceRewrite.h"

#include "platform/text/Graphemes.h"
#include "platform/text/Utf8.h"
#include "preview/core/AssetURLs.h"
#include "preview/core/detail/ImageDestination.h"
#include "render/CmarkNodes.h"
#include "render/MarkdownHTMLFootnotes.h"
#include "render/MarkdownHTMLUtils.h"
#include "render/MarkdownParser.h"
#include "render/SourceIndex.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace sorvane::preview {
namespace detail {
namespace {

// Reads a text one user-perceived character at a time, never past `end`.
class CharacterReader {
public:
    // The boundaries are kept by reference, so the list must outlive the reader, and it must be
    // ascending for the binary search. Reading starts at the first boundary at or after the start
    // of the range.
    CharacterReader(std::string_view text, const std::vector<std::size_t>& boundaries, TextRange range)
        : text_(text), boundaries_(boundaries), end_(range.location + range.length) {
        index_ = static_cast<std::size_t>(
            std::lower_bound(boundaries_.begin(), boundaries_.end(), range.location) - boundaries_.begin());
    }

    // A character counts only if it ends inside the range, so the list must also hold the end of
    // the text. With boundaries 0, 1, 2, 3 and a range ending at 2, the character at 1 can be read
    // and the one at 2 cannot.
    bool atEnd() const { return index_ + 1 >= boundaries_.size() || boundaries_[index_ + 1] > end_; }
    std::size_t offset() const { return boundaries_[index_]; }
    // Reads the boundary after the current one without a check, so call it only while atEnd() is
    // false.
    std::string_view current() const {
        return text_.substr(boundaries_[index_], boundaries_[index_ + 1] - boundaries_[index_]);
    }
    // Classifies a character by its first scalar: CR LF is one character here, and its CR is
    // enough to recognise the line break.
    char32_t firstScalar() const {
        std::size_t at = boundaries_[index_];
        return platform::decodeUtf8(text_, at);
    }
    void advance() { ++index_; }

private:
    std::string_view text_;
    const std::vector<std::size_t>& boundaries_;
    std::size_t end_;
    std::size_t index_ = 0;
};

bool isWhitespace(char32_t scalar) { return u_isUWhiteSpace(static_cast<UChar32>(scalar)); }

// Line feed, vertical tab, form feed, carriage return, next line, line separator and paragraph
// separator.
bool isLineBreak(char32_t scalar) {
    return scalar == 10 || scalar == 11 || scalar == 12 || scalar == 13 || scalar == 0x85 || scalar == 0x2028 ||
           scalar == 0x2029;
}

// Walks the image syntax from "!" to the end of the destination and returns nothing as soon as the
// text does not fit. For ![a](b.png "t") at offset 0, the description closes at 3, the parenthesis
// opens at 4, and the destination runs from 5 to the space at 10, giving {5, 5}.
std::optional<TextRange> destinationRange(std::string_view text, const std::vector<std::size_t>& boundaries,
                                          TextRange imageRange) {
    if (imageRange.length == 0 || imageRange.location + imageRange.length > text.size()) return std::nullopt;
    // A start inside a character would make the reader begin at the next boundary, past the "!",
    // so it is refused here.
    if (!std::binary_search(boundaries.begin(), boundaries.end(), imageRange.location)) return std::nullopt;
    CharacterReader reader(text, boundaries, imageRange);

    auto expect = [&](std::string_view character) {
        if (reader.atEnd() || reader.current() != character) return false;
        reader.advance();
        return true;
    };
    if (!expect("!") || !expect("[")) return std::nullopt;

    // Finds the bracket that closes the description, counting nested ones: in ![a [b] c](d) the
    // depth goes 1, 2, 1, 0, so the first "]" does not end it. A backslash takes the next
    // character with it, so an escaped bracket is not counted.
    for (int depth = 1; depth > 0;) {
        if (reader.atEnd()) return std::nullopt;
        auto character = reader.current();
        reader.advance();
        if (character == "\\") {
            if (reader.atEnd()) return std::nullopt;
            reader.advance();
        } else if (character == "[") {
            ++depth;
        } else if (character == "]") {
            --depth;
        }
    }
    // A reference-style image has no parenthesis here, so it yields nothing and stays unchanged.
    if (!expect("(")) return std::nullopt;
    while (!reader.atEnd() && isWhitespace(reader.firstScalar())) reader.advance();
    if (reader.atEnd()) return std::nullopt;

    // In the angle form the range leaves out both brackets. They stay in the text and the new path
    // lands between them. Spaces are allowed, a line break is not.
    if (reader.current() == "<") {
        reader.advance();
        const std::size_t start = reader.offset();
        while (true) {
            if (reader.atEnd() || isLineBreak(reader.firstScalar())) return std::nullopt;
            auto character = reader.current();
            if (character == ">") return TextRange{start, reader.offset() - start};
            reader.advance();
            if (character == "\\") {
                if (reader.atEnd()) return std::nullopt;
                reader.advance();
            }
        }
    }

    // The bare form ends at whitespace or at a ")" that has no partner inside the destination. In
    // a(1).png) the first ")" brings the count back to 0 and the second ends the range, giving
    // a(1).png.
    const std::size_t start = reader.offset();
    int parentheses = 0;
    while (true) {
        if (reader.atEnd()) return std::nullopt;
        auto character = reader.current();
        if (isWhitespace(reader.firstScalar())) break;
        if (character == ")") {
            if (parentheses == 0) break;
            --parentheses;
        } else if (character == "(") {
            ++parentheses;
        }
        reader.advance();
        if (character == "\\") {
            if (reader.atEnd()) return std::nullopt;
            reader.advance();
        }
    }
    return TextRange{start, reader.offset() - start};
}

}  // namespace

// Computes the boundaries of the whole text on each call; code with several images in one text
// computes them once and calls destinationRange directly.
std::optional<TextRange> imageDestinationRange(std::string_view text, TextRange imageRange) {
    return destinationRange(text, platform::graphemeBoundaries(text), imageRange);
}

}  // namespace detail

namespace {

// Both the old path and every parsed URL pass through here, so a change to this form affects both
// sides of the comparison alike.
std::string canonicalDestination(std::string_view destination) {
    return percentEncodeLinkPath(percentDecodeLinkPath(destination));
}

// Frees the iterator alone; the node tree stays with its owner and must outlive the walk.
struct IteratorDeleter {
    void operator()(cmark_iter* iterator) const { cmark_iter_free(iterator); }
};

// The source ranges of the inline images whose destination matches, in the
// order the walk meets them.
std::vector<detail::TextRange> matchingImageRanges(std::string_view source, cmark_node* root,
                                                   const std::string& matchingSource) {
    // Lines as the parser counts them (LF, CR, CR LF), so that positions on
    // lines ended by a lone CR land where the parser meant.
    const auto lineStarts = render::MarkdownHTML::parserLineStartOffsets(source);
    std::vector<detail::TextRange> ranges;
    std::unique_ptr<cmark_iter, IteratorDeleter> iterator(cmark_iter_new(root));
    for (auto event = cmark_iter_next(iterator.get()); event != CMARK_EVENT_DONE;
         event = cmark_iter_next(iterator.get())) {
        cmark_node* node = cmark_iter_get_node(iterator.get());
        if (event != CMARK_EVENT_ENTER || render::nodeKind(node) != render::NodeKind::Image) continue;
        // The description of an image is not searched for further images.
        cmark_iter_reset(iterator.get(), node, CMARK_EVENT_EXIT);

        const char* destination = cmark_node_get_url(node);
        if (!destination || canonicalDestination(destination) != matchingSource) continue;
        auto range = render::sourceRange(node);
        if (!range) continue;
        auto start = render::sourceIndex(range->startLine, range->startColumn, source, lineStarts);
        // The parser's end column is the image's last byte, so one is added to get an exclusive
        // end: columns 1 to 7 give a length of 7.
        auto end = render::sourceIndex(range->endLine, range->endColumn + 1, source, lineStarts);
        if (!start || !end || *end < *start) continue;
        ranges.push_back(detail::TextRange{*start, *end - *start});
    }
    return ranges;
}

// The destinations of the matching images of a text parsed on its own.
std::vector<detail::TextRange> matchingDestinations(std::string_view text, const std::string& matchingSource) {
    auto document = render::parseMarkdown(text);
    const auto imageRanges = matchingImageRanges(text, document.get(), matchingSource);
    // Boundaries cover the whole text, so they are computed only once a matching image is known to
    // exist.
    if (imageRanges.empty()) return {};
    const auto boundaries = platform::graphemeBoundaries(text);
    std::vector<detail::TextRange> destinations;
    for (const auto& range : imageRanges)
        if (auto destination = detail::destinationRange(text, boundaries, range)) destinations.push_back(*destination);
    return destinations;
}

// Where each line of a footnote's text starts in the source: every line of
// it is the end of one source line, from the definition's line on. Nothing
// when the lines cannot be found that way.
std::optional<std::vector<std::size_t>> footnoteLineOffsets(const std::string& source,
                                                            const std::vector<std::size_t>& parserLineStarts,
                                                            const render::MarkdownHTML::ExtractedFootnote& footnote) {
    // Footnote lines count from 1, while the list of line starts is indexed from 0.
    if (footnote.sourceLine < 1 || static_cast<std::size_t>(footnote.sourceLine) > parserLineStarts.size())
        return std::nullopt;
    std::vector<std::size_t> offsets;
    std::size_t lineStart = parserLineStarts[static_cast<std::size_t>(footnote.sourceLine) - 1];
    std::size_t contentStart = 0;
    while (true) {
        if (lineStart > source.size()) return std::nullopt;
        const std::size_t contentEnd = std::min(footnote.content.find('\n', contentStart), footnote.content.size());
        const std::string_view line(footnote.content.data() + contentStart, contentEnd - contentStart);
        std::size_t lineEnd = std::min(source.find('\n', lineStart), source.size());
        // The CR of a CR LF ending is left out, otherwise the suffix comparison below would fail
        // on it.
        if (lineEnd > lineStart && source[lineEnd - 1] == '\r') --lineEnd;
        const std::string_view sourceLine(source.data() + lineStart, lineEnd - lineStart);
        // The footnote's line must be the tail of its source line; what precedes it is the label
        // or indentation. For "[^1]: See ![a](b)" at offset 0, the line end is 17 and the content
        // is 11 bytes long, so the content starts at 6. One line that does not fit gives up the
        // whole footnote.
        if (!sourceLine.ends_with(line)) return std::nullopt;
        offsets.push_back(lineEnd - line.size());
        if (contentEnd == footnote.content.size()) return offsets;
        contentStart = contentEnd + 1;
        // After a last line without a line feed this becomes size + 1, which the check at the top
        // of the loop turns into nothing if the footnote still has lines left.
        lineStart = std::min(source.find('\n', lineStart), source.size()) + 1;
    }
}

// The destinations inside footnote definitions, as source ranges. The page
// shows a footnote's text in the notes after the article, parsed apart from
// it; the article's own parse sees the definition lines as other things.
std::vector<detail::TextRange> footnoteDestinations(
    const std::string& source, const std::map<std::string, render::MarkdownHTML::ExtractedFootnote>& footnotes,
    const std::string& matchingSource) {
    const auto parserLineStarts = render::MarkdownHTML::parserLineStartOffsets(source);
    std::vector<detail::TextRange> destinations;
    // The map runs in key order, not source order, which is one reason replaceImageSource sorts
    // afterwards.
    for (const auto& [key, footnote] : footnotes) {
        const auto found = matchingDestinations(footnote.content, matchingSource);
        if (found.empty()) continue;
        const auto offsets = footnoteLineOffsets(source, parserLineStarts, footnote);
        if (!offsets) continue;
        for (const auto& destination : found) {
            // A destination never spans a line break.
            const std::size_t line = static_cast<std::size_t>(std::count(
                footnote.content.begin(), footnote.content.begin() + static_cast<std::ptrdiff_t>(destination.location),
                '\n'));
            // The first line is handled apart because a destination at offset 0 would make the
            // subtraction wrap around.
            const std::size_t lineStart =
                line == 0 ? 0 : footnote.content.rfind('\n', destination.location - 1) + 1;
            // Moves the position from the footnote's line to the matching source line. In "See
            // ![a](b)" the destination is at 9; with the content starting at 6 in the source, it
            // lands at 15.
            destinations.push_back({(*offsets)[line] + destination.location - lineStart, destination.length});
        }
    }
    return destinations;
}

}  // namespace

std::optional<std::string> replaceImageSource(std::string_view markdown, std::string_view oldPath,
                                              std::string_view newPath) {
    // Every offset below refers to this sanitized copy, and the result is built from it rather
    // than from the caller's bytes.
    const std::string source = platform::sanitizeUtf8(markdown);
    const std::string matchingSource = canonicalDestination(oldPath);
    std::vector<detail::TextRange> destinations;
    // Footnote syntax needs "[^", so without it one parse is enough. A hit elsewhere, such as in
    // code, only leads to the longer path.
    if (source.find("[^") == std::string::npos) {
        destinations = matchingDestinations(source, matchingSource);
    } else {
        // The text without its footnote definitions keeps every other line
        // where it was, so its positions index the source.
        auto [article, footnotes] = render::MarkdownHTML::extractFootnoteDefinitions(source);
        auto document = render::parseMarkdown(article);
        const auto boundaries = platform::graphemeBoundaries(source);
        for (const auto& range : matchingImageRanges(source, document.get(), matchingSource))
            if (auto destination = detail::destinationRange(source, boundaries, range))
                destinations.push_back(*destination);
        const auto inFootnotes = footnoteDestinations(source, footnotes, matchingSource);
        destinations.insert(destinations.end(), inFootnotes.begin(), inFootnotes.end());
    }
    if (destinations.empty()) return std::nullopt;
    // Footnote ranges were appended after the article's, while the copy loop needs ascending
    // positions.
    std::stable_sort(destinations.begin(), destinations.end(),
                     [](const auto& a, const auto& b) { return a.location < b.location; });

    std::string result;
    std::size_t copied = 0;
    // For ![a](b.png) the range is {5, 5}: bytes 0 to 4 are copied, the new path is added, and
    // copying resumes at 10 with the closing parenthesis.
    for (const auto& destination : destinations) {
        if (destination.location < copied) continue;  // overlapping ranges cannot occur; never copy backwards
        result.append(source, copied, destination.location - copied);
        result.append(newPath);
        copied = destination.location + destination.length;
    }
    result.append(source, copied, std::string::npos);
    return result;
}

}  // namespace sorvane::preview
