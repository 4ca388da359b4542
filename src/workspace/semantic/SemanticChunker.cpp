/*
 * Cuts a library record into the passages that are embedded, and hashes the record fields those
 * passages come from. The body is first brought to LF line ends, then split into heading sections
 * and blocks; neighbouring blocks are joined into spans, and a span that is too long is cut into
 * pieces at sentence ends. Summary and segments take a shorter path: trim, then cut to a prefix.
 * Lengths and offsets are counted in UTF-16 units while slicing works on UTF-8 byte positions, so
 * the two are carried side by side. Body offsets are mapped back to the text as given just before
 * a chunk is stored.
 */
#include "workspace/semantic/SemanticChunker.h"

#include "workspace/semantic/detail/SemanticText.h"

#include "platform/crypto/Sha256.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <charconv>

namespace sorvane::workspace {

namespace {

// UTF-16 units of the UTF-8 sequence that starts with this byte (0 for
// continuation bytes), so lengths add up byte by byte.
inline std::int64_t utf16UnitsOfByte(unsigned char byte)
{
    // Sequences of one to three bytes are one UTF-16 unit and four-byte ones a surrogate pair, so
    // the lead byte alone decides and continuation bytes add nothing: C3 A9 gives 1 + 0.
    if (byte < 0x80) return 1;
    if (byte < 0xC0) return 0;
    if (byte < 0xF0) return 1;
    return 2;
}

std::int64_t utf16Units(std::string_view text)
{
    std::int64_t units = 0;
    for (unsigned char byte : text) units += utf16UnitsOfByte(byte);
    return units;
}

// Covers the basic, Extension A and compatibility ideographs. Kana, Hangul and ideographs above
// U+FFFF are not matched and so count at the cheaper rate in `estimatedTokens`.
bool isHan(char32_t c)
{
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

// ---- Line ends -------------------------------------------------------------

// The body with every CR LF and lone CR written as LF, and where each line
// of that form starts in the text as given. A body without CR is used as it
// stands.
class LineFeedBody {
public:
    // Keeps a view of the given body, so that body must outlive this object; `text()` in turn may
    // point into `owned_`, so the object must outlive its views.
    explicit LineFeedBody(std::string_view body) : given_(body)
    {
        if (body.find('\r') == std::string_view::npos) return;
        owned_.reserve(body.size());
        std::int64_t lineFeedUnits = 0;
        std::int64_t givenUnits = 0;
        // The entry for offset 0 guarantees that `givenOffset` finds a line start at or before any
        // offset that is not negative.
        lineStarts_.push_back({0, 0});
        for (std::size_t i = 0; i < body.size(); ++i) {
            const auto byte = static_cast<unsigned char>(body[i]);
            if (byte == '\r' || byte == '\n') {
                // A pair is two units in the given text but one in the LF form; this is where the
                // two counts drift apart. "a\r\nb" records the second line as 2 in the LF form and
                // 3 as given.
                const bool pair = byte == '\r' && i + 1 < body.size() && body[i + 1] == '\n';
                owned_.push_back('\n');
                lineFeedUnits += 1;
                givenUnits += pair ? 2 : 1;
                if (pair) ++i;
                lineStarts_.push_back({lineFeedUnits, givenUnits});
                continue;
            }
            owned_.push_back(static_cast<char>(byte));
            const std::int64_t units = utf16UnitsOfByte(byte);
            lineFeedUnits += units;
            givenUnits += units;
        }
        mapped_ = true;
    }

    std::string_view text() const { return mapped_ ? std::string_view(owned_) : given_; }

    /// The offset in the given text of an offset in the LF form.
    std::int64_t givenOffset(std::int64_t offset) const
    {
        // Without CR the line table is empty and the search below would have no entry to step back
        // to.
        if (!mapped_) return offset;
        auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset,
                                   [](std::int64_t value, const LineStart& start) { return value < start.lineFeed; });
        // `upper_bound` finds the first line starting after the offset, so the one before it holds
        // the offset. Within a line both forms have equal lengths, hence the distance from its
        // start carries over: with the starts {0, 0} and {2, 3}, offset 2 gives 3.
        --it;
        return it->given + (offset - it->lineFeed);
    }

private:
    struct LineStart {
        std::int64_t lineFeed;
        std::int64_t given;
    };
    std::string_view given_;
    std::string owned_;
    std::vector<LineStart> lineStarts_;
    bool mapped_ = false;
};

// ---- Lines, blocks and sections ------------------------------------------------

struct SourceLine {
    std::size_t begin;  // bytes, without the line feed
    std::size_t end;
    std::int64_t utf16Offset;
    std::int64_t utf16Length;
};

// A run of lines without a blank line between them, except that a fenced part keeps its blank
// lines. Byte bounds serve slicing, the UTF-16 bounds the length limits.
struct Block {
    std::size_t begin;
    std::size_t end;
    std::int64_t utf16Offset;
    std::int64_t utf16End;
};

// The blocks under one heading, up to the next heading of any level. The heading line is kept
// apart from the blocks and is used as text only when there are none.
struct Section {
    std::vector<std::string> headingPath;
    bool hasHeading = false;
    std::size_t headingBegin = 0;
    std::size_t headingEnd = 0;
    std::int64_t headingUTF16Offset = 0;
    std::vector<Block> blocks;
};

// Expects LF line ends. Text after the last line feed is a line too, but a body ending in a line
// feed gets no extra empty line.
std::vector<SourceLine> sourceLines(std::string_view body)
{
    std::vector<SourceLine> lines;
    std::size_t begin = 0;
    std::int64_t offset = 0;
    while (begin < body.size()) {
        std::size_t end = body.find('\n', begin);
        if (end == std::string_view::npos) end = body.size();
        const std::int64_t length = utf16Units(body.substr(begin, end - begin));
        lines.push_back({begin, end, offset, length});
        // The added 1 is the line feed, which the line's own length leaves out.
        offset += length + 1;
        begin = end + 1;
    }
    return lines;
}

bool isFenceLine(std::string_view trimmed)
{
    return trimmed.starts_with("```") || trimmed.starts_with("~~~");
}

struct Heading {
    std::size_t level;
    std::string text;
};

// Takes one to six '#' followed by a space or tab: "## Plan" is level 2 with the text "Plan",
// while "#tag", a lone "#" and seven '#' are ordinary text.
std::optional<Heading> heading(std::string_view trimmed)
{
    std::size_t level = 0;
    while (level < trimmed.size() && trimmed[level] == '#') ++level;
    if (level == 0 || level > 6 || level == trimmed.size()) return std::nullopt;
    if (trimmed[level] != ' ' && trimmed[level] != '\t') return std::nullopt;
    return Heading{level, std::string(detail::trimmedSpacesAndTabs(trimmed.substr(level + 1)))};
}

std::vector<Section> sections(std::string_view body)
{
    // The first section has no heading and collects what stands before the first one. It also
    // means `result.back()` is valid from the start.
    std::vector<Section> result(1);
    std::vector<Heading> stack;
    std::optional<Block> buffer;
    bool inFence = false;

    // Ends the open block and files it under the latest section, so it must run before a new
    // section is pushed; otherwise the text would land under the wrong heading.
    auto flush = [&] {
        if (buffer) result.back().blocks.push_back(*buffer);
        buffer.reset();
    };
    auto append = [&](const SourceLine& line) {
        if (!buffer) buffer = Block{line.begin, line.end, line.utf16Offset, line.utf16Offset + line.utf16Length};
        buffer->end = line.end;
        buffer->utf16End = line.utf16Offset + line.utf16Length;
    };

    for (const SourceLine& line : sourceLines(body)) {
        const std::string_view raw = body.substr(line.begin, line.end - line.begin);
        const std::string_view trimmed = detail::trimmedSpacesAndTabs(raw);
        // Tested before headings and blank lines, so a "# comment" or an empty line inside a fence
        // stays in its block. A fence that is never closed runs to the end of the body.
        if (inFence) {
            append(line);
            if (isFenceLine(trimmed)) inFence = false;
        } else if (isFenceLine(trimmed)) {
            // The opening fence does not flush, so a fence directly under a paragraph shares its
            // block.
            append(line);
            inFence = true;
        } else if (auto found = trimmed.empty() ? std::nullopt : heading(trimmed)) {
            flush();
            while (!stack.empty() && stack.back().level >= found->level) stack.pop_back();
            // Entries of the same or a deeper level were popped just before, so the stack holds
            // just the enclosing headings. After "# A", "## B", "### C", a new "## D" leaves the
            // path A, D.
            stack.push_back(*found);
            Section section;
            for (const auto& entry : stack) section.headingPath.push_back(entry.text);
            section.hasHeading = true;
            section.headingBegin = line.begin;
            section.headingEnd = line.end;
            section.headingUTF16Offset = line.utf16Offset;
            result.push_back(std::move(section));
        } else if (!trimmed.empty()) {
            append(line);
        } else {
            flush();
        }
    }
    flush();
    return result;
}

// ---- Pieces ---------------------------------------------------------------------

struct Piece {
    std::string_view text;
    std::int64_t utf16Offset;
};

// Compares whole grapheme clusters. A line feed matches here because the body has LF line ends; CR
// LF would be a single cluster and match nothing. The full stop is left to `pieces`, which needs
// to see the next cluster.
bool endsSentence(std::string_view cluster)
{
    static constexpr std::string_view kEnds[] = {"\n", "\u3002", "\uFF01", "\uFF1F", "\uFF1B", "!", "?", ";", "\u2026"};
    return std::find(std::begin(kEnds), std::end(kEnds), cluster) != std::end(kEnds);
}

// Cuts a span into consecutive pieces that together cover it without gaps or overlap. Whole
// sentences are packed greedily up to the limit. The pieces are views into the span, so its text
// must outlive them.
std::vector<Piece> pieces(std::string_view span, std::int64_t spanOffset, std::int64_t maxCharacters,
                          std::optional<std::int64_t> maxTokensPerText)
{
    const std::int64_t spanLength = utf16Units(span);
    const bool withinTokens = !maxTokensPerText || SemanticChunker::estimatedTokens(span) <= *maxTokensPerText;
    if (spanLength <= maxCharacters && withinTokens) return {Piece{span, spanOffset}};

    std::int64_t limit = maxCharacters;
    // The token estimate is not repeated for each piece; this character limit stands in for it,
    // taking every character as if it were Han.
    if (maxTokensPerText) limit = std::min(limit, SemanticChunker::tokenCharacterLimit(*maxTokensPerText));
    limit = std::max<std::int64_t>(limit, 1);

    const std::vector<std::size_t> clusters = platform::graphemeBoundaries(span);
    const std::size_t clusterCount = clusters.size() - 1;
    auto clusterText = [&](std::size_t i) { return span.substr(clusters[i], clusters[i + 1] - clusters[i]); };

    std::vector<Piece> result;
    std::size_t pieceBegin = 0;
    std::size_t pieceEnd = 0;
    std::int64_t pieceOffset = 0;
    std::int64_t pieceLength = 0;
    // Units of the span already handed to `addUnit`; added to `spanOffset` it gives the start of
    // the next piece.
    std::int64_t consumed = 0;
    bool open = false;
    auto emit = [&] {
        result.push_back({span.substr(pieceBegin, pieceEnd - pieceBegin), pieceOffset});
        open = false;
        pieceLength = 0;
    };
    auto addUnit = [&](std::size_t begin, std::size_t end, std::int64_t length) {
        // With a limit of 10, sentences of 4, 5 and 3 units give a piece of 9, since 12 would pass
        // the limit, and the third opens a new piece at offset 9 of the span.
        if (open && pieceLength + length > limit) emit();
        if (!open) {
            open = true;
            pieceBegin = begin;
            pieceOffset = spanOffset + consumed;
        }
        pieceEnd = end;
        pieceLength += length;
        // A full piece is closed at once. `consumed` is raised after this, so it still means the
        // start of this unit when `pieceOffset` is set above.
        if (pieceLength >= limit) emit();
        consumed += length;
    };
    auto addSentence = [&](std::size_t first, std::size_t last) {  // clusters [first, last)
        const std::int64_t length = utf16Units(span.substr(clusters[first], clusters[last] - clusters[first]));
        if (length <= limit) {
            addUnit(clusters[first], clusters[last], length);
            return;
        }
        // Too long for one piece: runs of whole characters of at least `limit`
        // units each (the last character may pass it), the last one shorter.
        std::size_t runFirst = first;
        // With a limit of 16, a sentence of 40 one-unit characters becomes runs of 16, 16 and 8.
        // The last run stays open, so the next sentence may still join it.
        std::int64_t runLength = 0;
        for (std::size_t i = first; i < last; ++i) {
            runLength += utf16Units(clusterText(i));
            if (runLength >= limit || i + 1 == last) {
                addUnit(clusters[runFirst], clusters[i + 1], runLength);
                runFirst = i + 1;
                runLength = 0;
            }
        }
    };

    std::size_t sentenceFirst = 0;
    for (std::size_t i = 0; i < clusterCount; ++i) {
        const std::string_view cluster = clusterText(i);
        bool end = endsSentence(cluster);
        // A full stop ends a sentence before a space or at the span's end, so
        // that numbers such as 3.14 stay whole.
        if (!end && cluster == ".") end = i + 1 == clusterCount || clusterText(i + 1) == " ";
        if (end) {
            addSentence(sentenceFirst, i + 1);
            sentenceFirst = i + 1;
        }
    }
    // Text after the last sentence end would otherwise be lost.
    if (sentenceFirst < clusterCount) addSentence(sentenceFirst, clusterCount);
    if (open) emit();
    if (result.empty()) result.push_back({span, spanOffset});
    return result;
}

// ---- Chunks of each part of a record ------------------------------------------------

void bodyChunks(std::string_view givenBody, const SemanticIndexConfiguration& configuration,
                std::optional<std::int64_t> maxTokensPerText, std::vector<SemanticChunk>& out)
{
    if (givenBody.empty()) return;
    const LineFeedBody lineFeedBody(givenBody);
    const std::string_view body = lineFeedBody.text();

    // Offsets reach `pieces` in the LF form and must be mapped through `givenOffset`, because the
    // chunk's offset refers to the record's body as given.
    auto emitPieces = [&](std::string_view span, std::int64_t offset, const std::vector<std::string>& path) {
        for (const Piece& piece : pieces(span, offset, configuration.chunkMaxCharacters, maxTokensPerText)) {
            SemanticChunk chunk;
            chunk.kind = SemanticChunkKind::body;
            chunk.field = SearchField::body;
            chunk.headingPath = path;
            chunk.sourceText = std::string(piece.text);
            chunk.sourceUTF16Offset = lineFeedBody.givenOffset(piece.utf16Offset);
            out.push_back(std::move(chunk));
        }
    };

    for (const Section& section : sections(body)) {
        if (section.blocks.empty()) {
            // Nothing stood before the first heading, so there is nothing to embed.
            if (!section.hasHeading) continue;
            // The heading's own text would repeat in the embedding text.
            std::vector<std::string> parentPath(section.headingPath.begin(), section.headingPath.end() - 1);
            emitPieces(body.substr(section.headingBegin, section.headingEnd - section.headingBegin),
                       section.headingUTF16Offset, parentPath);
            continue;
        }
        // The span runs from `spanStart` to `spanLast`, both pointing into `section.blocks`, which
        // must not change while they are in use. Spans never cross a section, so each chunk has
        // one heading path.
        const Block* spanStart = &section.blocks.front();
        const Block* spanLast = spanStart;
        auto spanText = [&](const Block& first, const Block& last) {
            return body.substr(first.begin, last.end - first.begin);
        };
        for (std::size_t i = 1; i < section.blocks.size(); ++i) {
            const Block& block = section.blocks[i];
            const std::int64_t s = spanStart->utf16Offset;
            // A span grows only while it is below the target, and only if the result, blank lines
            // between included, stays within the maximum. With a target of 500 and a maximum of
            // 800, a span of 450 units takes in a block ending at 790, then accepts no more.
            bool joins = spanLast->utf16End - s < configuration.chunkTargetCharacters &&
                         block.utf16End - s <= configuration.chunkMaxCharacters;
            if (joins && maxTokensPerText)
                joins = SemanticChunker::estimatedTokens(spanText(*spanStart, block)) <= *maxTokensPerText;
            if (joins) {
                spanLast = &block;
                continue;
            }
            // The first block of a span is never measured, so a single block may exceed the
            // maximum; `pieces` cuts it down.
            emitPieces(spanText(*spanStart, *spanLast), s, section.headingPath);
            spanStart = spanLast = &block;
        }
        // The last span has no following block to push it out, so it is emitted after the loop.
        emitPieces(spanText(*spanStart, *spanLast), spanStart->utf16Offset, section.headingPath);
    }
}

// Adds at most one chunk: what lies beyond the limit is dropped, not carried into a second chunk.
// A blank summary adds none.
void summaryChunks(std::string_view summary, const SemanticIndexConfiguration& configuration,
                   std::optional<std::int64_t> maxTokensPerText, std::vector<SemanticChunk>& out)
{
    std::int64_t leading = 0;
    const std::string_view trimmed = detail::trimmedWhitespace(summary, leading);
    if (trimmed.empty()) return;
    std::string_view text = detail::graphemePrefix(trimmed, configuration.maxSummaryChunkCharacters);
    if (maxTokensPerText && SemanticChunker::estimatedTokens(text) > *maxTokensPerText) {
        const std::int64_t limit = std::min(SemanticChunker::tokenCharacterLimit(*maxTokensPerText),
                                            configuration.maxSummaryChunkCharacters);
        // Cuts again from the trimmed summary with the stricter of both limits; a summary whose
        // estimate fits keeps the full character allowance.
        text = detail::graphemePrefix(trimmed, limit);
    }
    SemanticChunk chunk;
    chunk.kind = SemanticChunkKind::summary;
    chunk.field = SearchField::summary;
    chunk.sourceText = std::string(text);
    chunk.sourceUTF16Offset = leading;
    out.push_back(std::move(chunk));
}

// Gives each segment that is not blank one chunk with its start time, cut to the limit. Unlike the
// summary, the token-based limit applies here without estimating the text first.
void segmentChunks(const std::vector<SearchRecordSegment>& segments, const SemanticIndexConfiguration& configuration,
                   std::optional<std::int64_t> maxTokensPerText, std::vector<SemanticChunk>& out)
{
    std::int64_t limit = configuration.maxSegmentChunkCharacters;
    if (maxTokensPerText) limit = std::min(limit, SemanticChunker::tokenCharacterLimit(*maxTokensPerText));
    for (const auto& segment : segments) {
        std::int64_t leading = 0;
        const std::string_view trimmed = detail::trimmedWhitespace(segment.text, leading);
        if (trimmed.empty()) continue;
        SemanticChunk chunk;
        chunk.kind = SemanticChunkKind::segment;
        chunk.field = SearchField::body;
        chunk.sourceText = std::string(detail::graphemePrefix(trimmed, limit));
        chunk.sourceUTF16Offset = leading;
        chunk.startSecond = segment.startSecond;
        out.push_back(std::move(chunk));
    }
}

// Writes the byte length, a zero byte, the field and another zero byte. The length keeps field
// borders distinct: "ab", "c" and "a", "bc" would otherwise feed similar bytes to the hash.
void appendHashField(std::string_view field, platform::Sha256& hasher)
{
    static constexpr char kZero[1] = {'\0'};
    hasher.update(detail::decimalText(static_cast<std::int64_t>(field.size())));
    hasher.update(std::string_view(kZero, 1));
    hasher.update(field);
    hasher.update(std::string_view(kZero, 1));
}

// Fixed notation of the largest double needs 309 digits, a sign, the point and six decimals, 317
// characters in all, so the buffer holds any value. `to_chars` ignores the locale, which keeps the
// hash the same across settings.
std::string sixDecimals(double value)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::int64_t SemanticChunk::sourceUTF16Length() const
{
    return utf16Units(sourceText);
}

std::string SemanticChunk::embeddingText() const
{
    if (headingPath.empty()) return sourceText;
    std::string text;
    for (std::size_t i = 0; i < headingPath.size(); ++i) {
        if (i > 0) text += " > ";
        text += headingPath[i];
    }
    text += '\n';
    text += sourceText;
    return text;
}

// Counts two tokens for each Han character and one for every two others, rounded up: two Han
// characters and three others give 4 + 2 = 6. `decodeUtf8` moves `offset` forward, which is what
// ends the loop.
std::int64_t SemanticChunker::estimatedTokens(std::string_view text)
{
    std::int64_t han = 0;
    std::int64_t other = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        if (isHan(platform::decodeUtf8(text, offset))) ++han;
        else ++other;
    }
    return 2 * han + (other + 1) / 2;
}

// Half the token limit, because a Han character is one UTF-16 unit but two estimated tokens: 100
// tokens allow 50 units. The floor of 16 also keeps the result positive for a zero or negative
// limit.
std::int64_t SemanticChunker::tokenCharacterLimit(std::int64_t maxTokensPerText)
{
    return maxTokensPerText < 32 ? 16 : maxTokensPerText / 2;
}

// Body, summary, then segments: the order is part of the result, since a chunk's position is its
// index.
SemanticResult<std::vector<SemanticChunk>> SemanticChunker::chunks(const SearchRecord& record,
                                                                   const SemanticIndexConfiguration& configuration,
                                                                   std::optional<std::int64_t> maxTokensPerText)
{
    std::vector<SemanticChunk> result;
    bodyChunks(record.body, configuration, maxTokensPerText, result);
    summaryChunks(record.summary, configuration, maxTokensPerText, result);
    if (record.segments) segmentChunks(*record.segments, configuration, maxTokensPerText, result);
    const auto count = static_cast<std::int64_t>(result.size());
    // Checked once everything is cut, so the error carries the real count; a record over the limit
    // yields no chunks at all rather than a shortened list.
    if (count > configuration.maxChunksPerRecord)
        return SemanticError::recordTooLarge(record.id, "chunks", configuration.maxChunksPerRecord, count);
    return result;
}

// Covers the strategy version and the raw texts, but neither the configuration nor the token
// limit, so changing those leaves the hash as it is. Fields must keep their order, or every hash
// changes.
std::string SemanticChunker::semanticHash(const SearchRecord& record, std::int64_t strategyVersion)
{
    platform::Sha256 hasher;
    appendHashField(detail::decimalText(strategyVersion), hasher);
    appendHashField(record.body, hasher);
    appendHashField(record.summary, hasher);
    // An absent segment list and an empty one both hash as 0, matching the chunks, which are the
    // same in both cases.
    const std::size_t segmentCount = record.segments ? record.segments->size() : 0;
    appendHashField(detail::decimalText(static_cast<std::int64_t>(segmentCount)), hasher);
    if (record.segments) {
        for (const auto& segment : *record.segments) {
            appendHashField(segment.text, hasher);
            // A missing start time gets a marker that no formatted number can equal, so it differs
            // from 0, which is written "0.000000".
            appendHashField(segment.startSecond ? sixDecimals(*segment.startSecond) : std::string("<nil>"), hasher);
        }
    }
    std::string hex;
    for (const auto& byte : platform::hexString(hasher.finish())) hex += byte;
    return hex;
}

}  // namespace sorvane::workspace
