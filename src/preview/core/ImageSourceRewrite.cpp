#include "preview/core/ImageSourceRewrite.h"

#include "platform/text/Graphemes.h"
#include "platform/text/Utf8.h"
#include "preview/core/AssetURLs.h"
#include "preview/core/detail/ImageDestination.h"
#include "render/CmarkNodes.h"
#include "render/MarkdownHTMLUtils.h"
#include "render/MarkdownParser.h"
#include "render/SourceIndex.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace sorvane::preview {
namespace detail {
namespace {

// Reads a text one user-perceived character at a time, never past `end`.
class CharacterReader {
public:
    CharacterReader(std::string_view text, const std::vector<std::size_t>& boundaries, TextRange range)
        : text_(text), boundaries_(boundaries), end_(range.location + range.length) {
        index_ = static_cast<std::size_t>(
            std::lower_bound(boundaries_.begin(), boundaries_.end(), range.location) - boundaries_.begin());
    }

    bool atEnd() const { return index_ + 1 >= boundaries_.size() || boundaries_[index_ + 1] > end_; }
    std::size_t offset() const { return boundaries_[index_]; }
    std::string_view current() const {
        return text_.substr(boundaries_[index_], boundaries_[index_ + 1] - boundaries_[index_]);
    }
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

bool isLineBreak(char32_t scalar) {
    return scalar == 10 || scalar == 11 || scalar == 12 || scalar == 13 || scalar == 0x85 || scalar == 0x2028 ||
           scalar == 0x2029;
}

std::optional<TextRange> destinationRange(std::string_view text, const std::vector<std::size_t>& boundaries,
                                          TextRange imageRange) {
    if (imageRange.length == 0 || imageRange.location + imageRange.length > text.size()) return std::nullopt;
    if (!std::binary_search(boundaries.begin(), boundaries.end(), imageRange.location)) return std::nullopt;
    CharacterReader reader(text, boundaries, imageRange);

    auto expect = [&](std::string_view character) {
        if (reader.atEnd() || reader.current() != character) return false;
        reader.advance();
        return true;
    };
    if (!expect("!") || !expect("[")) return std::nullopt;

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
    if (!expect("(")) return std::nullopt;
    while (!reader.atEnd() && isWhitespace(reader.firstScalar())) reader.advance();
    if (reader.atEnd()) return std::nullopt;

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

std::optional<TextRange> imageDestinationRange(std::string_view text, TextRange imageRange) {
    return destinationRange(text, platform::graphemeBoundaries(text), imageRange);
}

}  // namespace detail

namespace {

std::string canonicalDestination(std::string_view destination) {
    return percentEncodeLinkPath(percentDecodeLinkPath(destination));
}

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
        auto end = render::sourceIndex(range->endLine, range->endColumn + 1, source, lineStarts);
        if (!start || !end || *end < *start) continue;
        ranges.push_back(detail::TextRange{*start, *end - *start});
    }
    return ranges;
}

}  // namespace

std::optional<std::string> replaceImageSource(std::string_view markdown, std::string_view oldPath,
                                              std::string_view newPath) {
    const std::string source = platform::sanitizeUtf8(markdown);
    const auto boundaries = platform::graphemeBoundaries(source);
    auto document = render::parseMarkdown(source);
    auto imageRanges = matchingImageRanges(source, document.get(), canonicalDestination(oldPath));
    if (imageRanges.empty()) return std::nullopt;

    std::vector<detail::TextRange> destinations;
    for (const auto& range : imageRanges)
        if (auto destination = detail::destinationRange(source, boundaries, range)) destinations.push_back(*destination);
    if (destinations.empty()) return std::nullopt;
    std::stable_sort(destinations.begin(), destinations.end(),
                     [](const auto& a, const auto& b) { return a.location < b.location; });

    std::string result;
    std::size_t copied = 0;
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
