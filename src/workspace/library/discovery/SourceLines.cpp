/*
 * Translates line and column positions, and byte offsets, of one text into UTF-16 offsets. The
 * constructor records where each line starts in bytes and in UTF-16 units; a lookup then finds its
 * line and counts only inside it. Lookups are const yet update a shared cursor and a cached
 * context string, so one object must not be used from several threads at once.
 */
#include "workspace/library/discovery/detail/SourceLines.h"

#include "workspace/library/discovery/detail/TextPrefix.h"

#include "platform/text/Utf8.h"

#include <algorithm>

namespace sorvane::workspace::detail {
namespace {

constexpr std::size_t kContextCharacters = 400;

}  // namespace

SourceLines::SourceLines(std::string_view text) : text_(text)
{
    std::size_t start = 0;
    std::size_t units = 0;
    // The next LF and CR at or after `start`, each searched for again only
    // once passed, so text with one kind of break is still read once.
    std::size_t feed = std::min(text.find('\n'), text.size());
    std::size_t carriageReturn = std::min(text.find('\r'), text.size());
    while (true) {
        if (feed < start) feed = std::min(text.find('\n', start), text.size());
        if (carriageReturn < start) carriageReturn = std::min(text.find('\r', start), text.size());
        const std::size_t end = std::min(feed, carriageReturn);
        // In valid UTF-8 every byte but a continuation byte starts a
        // character, and the four-byte ones take two UTF-16 units.
        std::size_t lineUnits = 0;
        std::size_t high = 0;
        for (std::size_t i = start; i < end; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            lineUnits += static_cast<std::size_t>((c & 0xC0) != 0x80) + static_cast<std::size_t>(c >= 0xF0);
            // Collects the top bits of the line's bytes: still 0 at the end means pure ASCII,
            // where utf16Within can return the byte count as it is.
            high |= c & 0x80;
        }
        // Runs before the end test, so there is at least one line even for empty text, and "a\n"
        // gives two, the second empty.
        starts_.push_back(Line{start, end - start, units, high == 0});
        units += lineUnits;
        if (end == text.size()) break;
        // CR LF is one break of two bytes: in "a\r\nb" the second line starts at byte 3.
        const std::size_t breakBytes = (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
        units += breakBytes;
        start = end + breakBytes;
    }
}

std::string_view SourceLines::line(std::size_t number) const
{
    if (number < 1 || number > starts_.size()) return {};
    const Line& l = starts_[number - 1];
    return text_.substr(l.byteStart, l.byteLength);
}

std::size_t SourceLines::lineAtByte(std::size_t offset) const
{
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset,
                                        [](std::size_t value, const Line& l) { return value < l.byteStart; });
    return static_cast<std::size_t>(after - starts_.begin());
}

std::size_t SourceLines::utf16Within(const Line& line, std::size_t bytes) const
{
    if (line.ascii) return bytes;
    const std::size_t number = static_cast<std::size_t>(&line - starts_.data()) + 1;
    std::size_t i = 0;
    std::size_t units = 0;
    // Rising positions on one line resume from the last count, so a long line is not recounted for
    // each; a smaller position starts again from 0.
    if (cursorLine_ == number && cursorBytes_ <= bytes) {
        i = cursorBytes_;
        units = cursorUnits_;
    }
    const std::string_view text = text_.substr(line.byteStart, line.byteLength);
    while (i < bytes) {
        const std::size_t length = platform::utf8SequenceLength(static_cast<unsigned char>(text[i]));
        // Stopping before a cut character keeps the cursor on a character boundary, which the next
        // resume relies on.
        if (i + length > bytes) break;
        units += length == 4 ? 2 : 1;
        i += length;
    }
    cursorLine_ = number;
    cursorBytes_ = i;
    cursorUnits_ = units;
    // A position that cuts a character counts the cut piece as one unit.
    return units + (i < bytes ? 1 : 0);
}

std::optional<std::size_t> SourceLines::utf16Offset(std::size_t number, std::size_t column) const
{
    if (number < 1 || number > starts_.size() || column < 1) return std::nullopt;
    const Line& l = starts_[number - 1];
    // The column just past the last byte is accepted, so a range can end at the line's end.
    if (column - 1 > l.byteLength) return std::nullopt;
    return l.utf16Start + utf16Within(l, column - 1);
}

std::size_t SourceLines::utf16OffsetOfByte(std::size_t offset) const
{
    offset = std::min(offset, text_.size());
    const std::size_t number = lineAtByte(offset);
    const Line& l = starts_[number - 1];
    const std::size_t within = offset - l.byteStart;
    // Offsets on a line break: the break's bytes are ASCII.
    if (within > l.byteLength) return l.utf16Start + utf16Within(l, l.byteLength) + (within - l.byteLength);
    return l.utf16Start + utf16Within(l, within);
}

std::optional<NoteLinkParser::Utf16Range> SourceLines::utf16Range(std::size_t startLine, std::size_t startColumn,
                                                                  std::size_t endLine, std::size_t endColumn) const
{
    const auto begin = utf16Offset(startLine, startColumn);
    const auto end = utf16Offset(endLine, endColumn);
    // The end is exclusive: columns 1 and 4 of an ASCII line give length 3.
    if (!begin || !end || *end < *begin) return std::nullopt;
    return NoteLinkParser::Utf16Range{*begin, *end - *begin};
}

const std::string& SourceLines::context(std::size_t number) const
{
    number = std::clamp<std::size_t>(number, 1, starts_.size());
    // The returned reference is to the one cached string, so asking for another line changes its
    // text.
    if (contextLine_ != number) {
        context_.assign(graphemePrefix(line(number), kContextCharacters));
        contextLine_ = number;
    }
    return context_;
}

}  // namespace sorvane::workspace::detail
