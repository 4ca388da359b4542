#pragma once

#include "workspace/library/discovery/NoteLinkParser.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace::detail {

/// The lines of a scanned text as the Markdown parser counts them (a line
/// ends at LF, CR or CR LF), with the byte and UTF-16 offset where each one
/// starts, so parser positions (line, byte column) and pattern offsets
/// (bytes) can both be given as UTF-16 offsets of the text. Holds a view of
/// the text, which must outlive it and be valid UTF-8. One thread at a time.
class SourceLines {
public:
    explicit SourceLines(std::string_view text);

    std::size_t count() const { return starts_.size(); }
    /// Line `number` (from 1) without its line break; empty when out of range.
    std::string_view line(std::size_t number) const;
    /// The line (from 1) that holds byte `offset`; a line break belongs to
    /// the line it ends.
    std::size_t lineAtByte(std::size_t offset) const;

    /// The UTF-16 offset of a parser position: byte `column` (from 1) of
    /// line `number`. Nothing when the line does not exist, the column is
    /// below 1 or more than one past the line's end. A column inside a
    /// character counts the cut character as one unit, as a decoder that
    /// repairs the cut would.
    std::optional<std::size_t> utf16Offset(std::size_t number, std::size_t column) const;
    /// The UTF-16 offset of a byte offset of the text (at a character start).
    std::size_t utf16OffsetOfByte(std::size_t offset) const;

    /// The range from the first position to the second one; nothing when
    /// either position is invalid or the end lies before the start.
    std::optional<NoteLinkParser::Utf16Range> utf16Range(std::size_t startLine, std::size_t startColumn,
                                                         std::size_t endLine, std::size_t endColumn) const;

    /// The first 400 characters of line `number`, or of the last line when
    /// the number is larger (line 1 for 0). Valid until the next call; asked
    /// again for the same line, it is not computed again.
    const std::string& context(std::size_t number) const;

private:
    struct Line {
        std::size_t byteStart = 0;
        std::size_t byteLength = 0;  // without the line break
        std::size_t utf16Start = 0;
        bool ascii = true;
    };
    std::size_t utf16Within(const Line& line, std::size_t bytes) const;

    std::string_view text_;
    std::vector<Line> starts_;
    // The last line's context: links are asked for in text order, so the
    // links of one line find it here, and no line's context is held past
    // the next line's (a note of many links held every line's copy).
    mutable std::size_t contextLine_ = 0;
    mutable std::string context_;
    // The last conversion inside a non-ASCII line, continued from when the
    // next one lies further on: parser nodes and matches come in text order.
    mutable std::size_t cursorLine_ = 0;
    mutable std::size_t cursorBytes_ = 0;
    mutable std::size_t cursorUnits_ = 0;
};

}  // namespace sorvane::workspace::detail
