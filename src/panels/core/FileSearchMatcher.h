#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::panels {

/// Fuzzy scoring of file names and paths for quick open: a query matches a
/// text when its characters occur in the text in order, case ignored; the
/// score rewards word boundaries and runs of adjacent characters, penalises
/// gaps and favours early first matches. Pure functions over value types;
/// any thread.
namespace FileSearchMatcher {

/// Scores are signed; a cell without score holds this sentinel.
constexpr std::int64_t kNoScore = -(std::int64_t(1) << 61);

/// A half-open range of character (grapheme cluster) offsets.
struct CharacterRange {
    std::size_t lower = 0;
    std::size_t upper = 0;
    bool operator==(const CharacterRange&) const = default;
};

/// A text prepared once for matching. Pure-ASCII texts without carriage
/// returns are kept as lower-cased bytes with their boundary bonuses (minus
/// 16) precomputed; any other text is kept as written and counted in
/// user-perceived characters.
struct PreparedText {
    explicit PreparedText(std::string_view text);

    bool isAscii = true;
    std::vector<std::uint8_t> ascii;           // folded bytes, ASCII storage only
    std::string unicode;                       // the text as written, Unicode storage only
    std::vector<std::uint8_t> boundaryBonuses;  // ASCII storage only
    std::size_t count = 0;

    bool operator==(const PreparedText&) const = default;
};

/// One file as the matcher sees it. `path` is the very same prepared value as
/// `name` when the relative path is the file name itself.
struct Candidate {
    /// `fileName` is the last non-empty "/" component of `relativePath` (the
    /// whole string when there is none).
    explicit Candidate(std::string_view relativePath);
    /// For callers that already know the file name.
    Candidate(std::string fileName, std::string relativePath);

    std::string fileName;
    std::string relativePath;
    std::shared_ptr<const PreparedText> name;
    std::shared_ptr<const PreparedText> path;
    /// The localized sort key of `relativePath`, made once so that sorting
    /// many candidates calls no collator.
    std::string relativePathSortKey;

    bool operator==(const Candidate& other) const;
};

struct PreparedQuery {
    std::string text;                                      // trimmed
    std::vector<std::string> characters;                   // folded, normalised
    std::optional<std::vector<std::uint8_t>> asciiBytes;   // absent for non-ASCII or CR
    bool isPathQuery = false;
};

struct Highlights {
    std::int64_t score = 0;
    std::vector<CharacterRange> nameRanges;
    std::vector<CharacterRange> pathRanges;
};

struct Match {
    std::int64_t score = 0;
    std::vector<CharacterRange> ranges;  // empty unless positions were recorded
};

PreparedQuery prepareQuery(std::string_view query);

/// The query's score against one prepared text, or none when it does not
/// match. An empty query never matches.
std::optional<Match> match(const PreparedQuery& query, const PreparedText& text, bool recordingPositions);

/// 1,000,000 when the folded file name equals the query, 100,000 when it
/// starts with it, else 0.
std::int64_t nameBonus(const PreparedQuery& query, const PreparedText& name);

/// Each candidate's place in listing order (fewer characters first, then the
/// localized order of the relative paths, then their bytes), for rank() to
/// break ties by number instead of comparing sort keys.
std::vector<std::uint32_t> listingRanks(const std::vector<Candidate>& candidates);

/// Indices of the matching candidates, best first, ties in listing order;
/// with an empty query every index in listing order. Path queries
/// (containing "/") match relative paths, others file names. `ranks`, when
/// it holds one entry per candidate, is their listingRanks(). Polls `stop`
/// every 256 candidates and throws the task-cancellation error once stop is
/// requested.
std::vector<std::size_t> rank(std::string_view query, const std::vector<Candidate>& candidates,
                              std::stop_token stop = {}, std::span<const std::uint32_t> ranks = {});

/// The score and the matched characters of a candidate, none when it does
/// not match; an empty query marks nothing.
std::optional<Highlights> highlights(const PreparedQuery& query, const Candidate& candidate);

/// Merges ascending positions into ranges.
std::vector<CharacterRange> rangesFromPositions(const std::vector<std::size_t>& positions);

/// Byte ranges into `text` (as Pango attributes take them) of character
/// ranges, in order; a range reaching beyond the text is skipped.
std::vector<std::pair<std::size_t, std::size_t>> byteRanges(const std::vector<CharacterRange>& ranges,
                                                            std::string_view text);

namespace detail {
/// The scoring programme on a text's characters, forcing the Unicode variant
/// even for ASCII text; both variants agree on ASCII texts.
std::optional<Match> matchAsUnicode(const PreparedQuery& query, std::string_view text, bool recordingPositions);
}  // namespace detail

}  // namespace FileSearchMatcher
}  // namespace sorvane::panels
