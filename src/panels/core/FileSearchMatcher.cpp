/*
 * Fuzzy-matches a query against file names or paths, scores the matches and orders candidates by
 * score. PreparedText and PreparedQuery hold the folded forms, computed once so that ranking does
 * not repeat the work for each query. Pure ASCII texts go through a byte-based matcher, others
 * through one that compares whole graphemes; both feed programme(), which finds the best-scoring
 * alignment. rank() asks for scores alone, while highlights() repeats the match for one candidate
 * with positions recorded. Positions and ranges count characters, and byteRanges() converts them
 * for drawing.
 */
#include "panels/core/FileSearchMatcher.h"

#include "platform/concurrency/TaskOutcome.h"
#include "platform/text/Graphemes.h"
#include "platform/text/LocalizedStandardOrder.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <numeric>

namespace sorvane::panels::FileSearchMatcher {

namespace {

// A matched character adds at most 60 points (a bonus of 40 plus 20 for a run), so for queries of
// ordinary length an exact name beats a mere prefix, and a prefix beats other matches.
constexpr std::int64_t kExactNameBonus = 1'000'000;
constexpr std::int64_t kNamePrefixBonus = 100'000;
constexpr std::size_t kCancellationStride = 256;

bool isAsciiSeparator(unsigned char c) { return c == '-' || c == '_' || c == '.' || c == ' ' || c == '/'; }
bool isAsciiLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool isAsciiUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(unsigned char c) { return isAsciiLower(c) || isAsciiUpper(c); }
unsigned char foldAscii(unsigned char c) { return isAsciiUpper(c) ? static_cast<unsigned char>(c + 32) : c; }

// Rates how well a position starts a word: 40 at the start or after a separator, 34 at a
// lower-to-upper or digit-to-letter change, 16 elsewhere. In "fooBar" the "B" gets 34. It needs
// the text as written, since folding erases the case change. unicodeBonus() must keep the same
// values so that scores from both storages compare.
int asciiBonus(std::string_view text, std::size_t i)
{
    if (i == 0) return 40;
    const auto before = static_cast<unsigned char>(text[i - 1]);
    const auto at = static_cast<unsigned char>(text[i]);
    if (isAsciiSeparator(before)) return 40;
    if (isAsciiLower(before) && isAsciiUpper(at)) return 34;
    if (isAsciiDigit(before) && isAsciiLetter(at)) return 34;
    return 16;
}

// CR is excluded because CR LF forms a single grapheme. Without it each ASCII byte is one
// character, so byte offsets and character offsets agree.
bool usesAsciiStorage(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 128 && c != '\r'; });
}

std::vector<std::string> graphemes(std::string_view text)
{
    const auto bounds = platform::graphemeBoundaries(text);
    std::vector<std::string> out;
    // Relies on the boundary list having at least one entry, even for empty text; the size would
    // wrap around otherwise.
    out.reserve(bounds.size() - 1);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) out.emplace_back(text.substr(bounds[i], bounds[i + 1] - bounds[i]));
    return out;
}

// Gives 0 for an empty character and U+FFFD for ill-formed bytes, which U8_NEXT reports as a
// negative value.
UChar32 firstScalar(std::string_view character)
{
    if (character.empty()) return 0;
    UChar32 c = 0;
    int32_t offset = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(character.data()), offset, static_cast<int32_t>(character.size()), c);
    return c < 0 ? 0xFFFD : c;
}

// Falls back to the text as given when ICU cannot supply the normalizer or normalizing fails, so a
// character is never lost.
std::string nfc(const icu::UnicodeString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    std::string out;
    if (U_FAILURE(status)) {
        text.toUTF8String(out);
        return out;
    }
    const icu::UnicodeString normal = normalizer->normalize(text, status);
    (U_SUCCESS(status) ? normal : text).toUTF8String(out);
    return out;
}

// A character folded for comparison, in composed form so that canonically
// equivalent spellings compare equal byte for byte.
std::string foldCharacter(std::string_view character)
{
    if (character == "\r\n") return std::string(character);
    // Shortcut for the common case: ASCII is already in composed form and needs no ICU call.
    if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 128) {
        return std::string(1, static_cast<char>(foldAscii(static_cast<unsigned char>(character[0]))));
    }
    icu::UnicodeString lower =
        icu::UnicodeString::fromUTF8(icu::StringPiece(character.data(), static_cast<int32_t>(character.size())));
    lower.toLower();
    std::string lowerUtf8;
    lower.toUTF8String(lowerUtf8);
    if (lowerUtf8.empty()) return nfc(icu::UnicodeString::fromUTF8(
        icu::StringPiece(character.data(), static_cast<int32_t>(character.size()))));
    const auto bounds = platform::graphemeBoundaries(lowerUtf8);
    // Lowercasing can lengthen a character, so only the first resulting grapheme is kept. One
    // character in thus gives one folded character out, and positions in the folded list still
    // index the original text.
    const std::string first = lowerUtf8.substr(0, bounds.size() > 1 ? bounds[1] : lowerUtf8.size());
    return nfc(icu::UnicodeString::fromUTF8(first));
}

bool isUnicodeSeparator(std::string_view character)
{
    return character.size() == 1 && isAsciiSeparator(static_cast<unsigned char>(character[0]));
}

bool isNumber(UChar32 c)
{
    const auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

int unicodeBonus(const std::vector<std::string>& written, std::size_t i)
{
    if (i == 0) return 40;
    if (isUnicodeSeparator(written[i - 1])) return 40;
    const UChar32 before = firstScalar(written[i - 1]);
    const UChar32 at = firstScalar(written[i]);
    if (u_isULowercase(before) && u_isUUppercase(at)) return 34;
    if (isNumber(before) && u_isalpha(at)) return 34;
    return 16;
}

// The dynamic programme shared by both storages. `equal(k, l)` tells whether
// query character k matches text position l, `bonus(l)` is that position's
// boundary bonus.
//
// `lo` and `hi`, when given, bound the positions where query character k can
// take part in a whole match (the first in-order match from the left, the
// last from the right); cells outside never score, so the rows skip them.
template <class Equal, class Bonus>
std::optional<Match> programme(std::size_t n, std::size_t m, Equal equal, Bonus bonus, bool recordingPositions,
                               const std::size_t* lo = nullptr, const std::size_t* hi = nullptr)
{
    // A text shorter than the query cannot contain it in order.
    if (n == 0 || m < n) return std::nullopt;
    // Ranking calls this for thousands of texts in a row: the rows keep their
    // storage between calls on one thread.
    thread_local std::vector<std::int64_t> previous;
    thread_local std::vector<std::int64_t> current;
    // After each pass previous[l] holds the best score of a match whose latest query character
    // sits at l, or kNoScore when there is none. Valid scores can be negative, so absence has to
    // be tested against kNoScore and not by sign.
    previous.assign(m, kNoScore);
    current.assign(m, kNoScore);
    std::vector<std::ptrdiff_t> predecessors;
    // One row per query character, addressed as k * m + l. This table is what recording costs, so
    // it is built on request only.
    if (recordingPositions) predecessors.assign(n * m, -1);

    for (std::size_t l = 0; l < m; ++l) {
        // The first matched character loses one point per position, up to 20, which favours early
        // matches: at position 3 with bonus 16 it scores 13.
        if (equal(0, l)) previous[l] = bonus(l) - static_cast<std::int64_t>(std::min<std::size_t>(l, 20));
    }
    for (std::size_t k = 1; k < n; ++k) {
        std::fill(current.begin(), current.end(), kNoScore);
        std::int64_t best = kNoScore;
        std::ptrdiff_t bestAt = -1;
        std::size_t first = 0;
        std::size_t last = m;
        if (lo && hi) {
            first = lo[k];
            last = hi[k] + 1;
            // The gap candidates left of the first cell.
            for (std::size_t j = lo[k - 1]; j + 2 < first; ++j) {
                // Starts the running maximum with cells the bounded loop will not pass. The cell
                // at first - 2 is left out, since the loop picks it up on its first step.
                if (previous[j] > best) {
                    best = previous[j];
                    bestAt = static_cast<std::ptrdiff_t>(j);
                }
            }
        }
        for (std::size_t l = first; l < last; ++l) {
            // Keeps the best score among cells at least two to the left, updated as l moves. This
            // avoids a second scan for each cell, so a row takes linear time.
            if (l >= 2 && previous[l - 2] > best) {
                best = previous[l - 2];
                bestAt = static_cast<std::ptrdiff_t>(l - 2);
            }
            if (!equal(k, l)) continue;
            const bool hasRun = l > 0 && previous[l - 1] != kNoScore;
            const bool hasGap = best != kNoScore;
            if (!hasRun && !hasGap) continue;
            // Adjacent characters gain 20 and a gap of any length costs 8. For the query "ab", the
            // text "ab" scores 40 + 20 + 16 = 76, and "a_b" scores 40 - 8 + 40 = 72.
            const std::int64_t run = hasRun ? previous[l - 1] + 20 : kNoScore;
            const std::int64_t gap = hasGap ? best - 8 : kNoScore;
            // On a tie the run wins, which keeps highlights in one piece.
            const bool takeGap = !hasRun || (hasGap && run < gap);
            current[l] = bonus(l) + (takeGap ? gap : run);
            if (recordingPositions) predecessors[k * m + l] = takeGap ? bestAt : static_cast<std::ptrdiff_t>(l - 1);
        }
        // The finished row becomes the input of the next one. The old row is cleared at the top of
        // the loop.
        std::swap(previous, current);
    }

    std::int64_t top = kNoScore;
    std::size_t end = 0;
    for (std::size_t l = 0; l < m; ++l) {
        // The strict comparison keeps the leftmost end among equal scores.
        if (previous[l] > top) {
            top = previous[l];
            end = l;
        }
    }
    if (top == kNoScore) return std::nullopt;
    Match result{top, {}};
    if (recordingPositions) {
        std::vector<std::size_t> positions(n);
        std::ptrdiff_t at = static_cast<std::ptrdiff_t>(end);
        // Walks back from the best end to the first query character, filling the positions from
        // last to first so that they come out ascending. The -1 stored for the first row is read
        // after its position is set and is never used as an index.
        for (std::size_t k = n; k-- > 0;) {
            positions[k] = static_cast<std::size_t>(at);
            at = predecessors[k * m + static_cast<std::size_t>(at)];
        }
        result.ranges = rangesFromPositions(positions);
    }
    return result;
}

// Greedy scans from both ends come before the scoring. They reject texts that lack the query in
// order, and they give the bounds that keep the rows short. For "ab" in "aabb", lo is 0 and 2 and
// hi is 1 and 3, so the second row visits positions 2 and 3 only.
std::optional<Match> matchAscii(const std::vector<std::uint8_t>& query, const PreparedText& text, bool record)
{
    const auto& bytes = text.ascii;
    if (bytes.size() < query.size()) return std::nullopt;
    const std::size_t n = query.size();
    thread_local std::vector<std::size_t> lo;
    thread_local std::vector<std::size_t> hi;
    lo.resize(n);
    hi.resize(n);
    std::size_t found = 0;
    for (std::size_t l = 0; l < bytes.size() && found < n; ++l) {
        if (bytes[l] == query[found]) lo[found++] = l;
    }
    if (found < n) return std::nullopt;
    std::size_t wanted = n;
    // Cannot run out of characters, as the forward scan has already shown that the whole query
    // occurs in order.
    for (std::size_t l = bytes.size(); l-- > 0 && wanted > 0;) {
        if (bytes[l] == query[wanted - 1]) hi[--wanted] = l;
    }
    return programme(
        n, bytes.size(), [&](std::size_t k, std::size_t l) { return query[k] == bytes[l]; },
        [&](std::size_t l) { return std::int64_t(text.boundaryBonuses[l]) + 16; }, record, lo.data(), hi.data());
}

std::optional<Match> matchUnicodeCharacters(const PreparedQuery& query, const std::vector<std::string>& written,
                                            bool record)
{
    const auto& wanted = query.characters;
    if (written.size() < wanted.size()) return std::nullopt;
    // Comparison uses the folded characters, while the bonus needs the written ones for their
    // case. Both lists must therefore have the same length and order.
    std::vector<std::string> folded;
    folded.reserve(written.size());
    std::size_t found = 0;
    for (const auto& character : written) {
        folded.push_back(foldCharacter(character));
        if (found < wanted.size() && folded.back() == wanted[found]) ++found;
    }
    // matchUnicode() has made this test already, but matchAsUnicode() comes here directly.
    if (found < wanted.size()) return std::nullopt;
    return programme(
        wanted.size(), folded.size(), [&](std::size_t k, std::size_t l) { return wanted[k] == folded[l]; },
        [&](std::size_t l) { return std::int64_t(unicodeBonus(written, l)); }, record);
}

std::optional<Match> matchUnicode(const PreparedQuery& query, const PreparedText& text, bool record)
{
    // The stored character count allows a rejection before any boundaries are computed.
    if (text.count < query.characters.size()) return std::nullopt;
    // The in-order test folds characters one by one and stops early; only
    // texts that pass it get their character arrays built.
    const auto bounds = platform::graphemeBoundaries(text.unicode);
    std::size_t found = 0;
    for (std::size_t i = 0; i + 1 < bounds.size() && found < query.characters.size(); ++i) {
        const auto character = std::string_view(text.unicode).substr(bounds[i], bounds[i + 1] - bounds[i]);
        if (foldCharacter(character) == query.characters[found]) ++found;
    }
    if (found < query.characters.size()) return std::nullopt;
    return matchUnicodeCharacters(query, graphemes(text.unicode), record);
}

// Paths with fewer characters come first, then the localized sort key decides. The plain path
// comparison at the end gives differing paths with equal keys a fixed order.
bool lessInListingOrder(const Candidate& a, const Candidate& b)
{
    if (a.path->count != b.path->count) return a.path->count < b.path->count;
    if (a.relativePathSortKey != b.relativePathSortKey) return a.relativePathSortKey < b.relativePathSortKey;
    return a.relativePath < b.relativePath;
}

std::shared_ptr<const PreparedText> prepared(std::string_view text)
{
    return std::make_shared<const PreparedText>(text);
}

}  // namespace

// Fills one of two storages. With isAscii set, ascii and boundaryBonuses have one entry per byte
// and count is their length; otherwise unicode keeps the text unfolded and count is its number of
// graphemes. matchAscii() depends on the two arrays having equal length.
PreparedText::PreparedText(std::string_view text)
{
    if (usesAsciiStorage(text)) {
        isAscii = true;
        ascii.reserve(text.size());
        boundaryBonuses.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            ascii.push_back(foldAscii(static_cast<unsigned char>(text[i])));
            // The bonus is taken from the original text, since the folded bytes no longer show
            // case changes. Less the base of 16 the values are 0, 18 or 24.
            boundaryBonuses.push_back(static_cast<std::uint8_t>(asciiBonus(text, i) - 16));
        }
        count = text.size();
    } else {
        isAscii = false;
        unicode = std::string(text);
        count = platform::graphemeCount(text);
    }
}

// Derives the file name from the path and ignores trailing slashes: "docs/notes/" gives "notes".
// An empty path, or one made of slashes alone, serves as its own name.
Candidate::Candidate(std::string_view relativePathText) : relativePath(relativePathText)
{
    std::size_t end = relativePath.size();
    while (end > 0 && relativePath[end - 1] == '/') --end;
    if (end == 0) {
        fileName = relativePath;
    } else {
        const auto slash = relativePath.rfind('/', end - 1);
        fileName = relativePath.substr(slash == std::string::npos ? 0 : slash + 1,
                                       end - (slash == std::string::npos ? 0 : slash + 1));
    }
    name = prepared(fileName);
    // A file without folders shares one prepared text for both roles, which saves preparing it
    // twice. The shared object is const, so neither role can alter it for the other.
    path = relativePath == fileName ? name : prepared(relativePath);
    // Computed once here because sorting compares keys many times.
    relativePathSortKey = platform::LocalizedStandardOrder::shared().sortKey(relativePath);
}

// Takes the name as given, without deriving it from the path or checking it against it.
Candidate::Candidate(std::string fileNameText, std::string relativePathText)
    : fileName(std::move(fileNameText)), relativePath(std::move(relativePathText))
{
    name = prepared(fileName);
    path = relativePath == fileName ? name : prepared(relativePath);
    relativePathSortKey = platform::LocalizedStandardOrder::shared().sortKey(relativePath);
}

bool Candidate::operator==(const Candidate& other) const
{
    // Compares the prepared texts by content, not by pointer. The sort key is left out, as it is
    // computed from relativePath.
    return fileName == other.fileName && relativePath == other.relativePath && *name == *other.name &&
           *path == *other.path;
}

// Trims the query, notes whether it addresses paths and folds it into characters. Those characters
// serve the Unicode matcher; asciiBytes is an additional form that is present only when each
// character folds to a single ASCII byte.
PreparedQuery prepareQuery(std::string_view query)
{
    PreparedQuery result;
    std::size_t begin = 0;
    std::size_t end = query.size();
    // White space and newlines at both ends, by the first scalar of each
    // character at the edges.
    const auto bounds = platform::graphemeBoundaries(query);
    std::size_t first = 0;
    std::size_t last = bounds.size() - 1;
    auto isSpace = [&](std::size_t i) {
        const auto character = query.substr(bounds[i], bounds[i + 1] - bounds[i]);
        return u_isUWhiteSpace(firstScalar(character)) != 0;
    };
    while (first < last && isSpace(first)) ++first;
    while (last > first && isSpace(last - 1)) --last;
    // For a query of nothing but white space both indexes meet, which makes the text empty.
    begin = bounds[first];
    end = bounds[last];
    result.text = std::string(query.substr(begin, end - begin));
    result.isPathQuery = result.text.find('/') != std::string::npos;

    std::vector<std::uint8_t> bytes;
    // A CR rules out the byte form, in line with usesAsciiStorage().
    bool ascii = result.text.find('\r') == std::string::npos;
    for (const auto& character : graphemes(result.text)) {
        result.characters.push_back(foldCharacter(character));
        const auto& folded = result.characters.back();
        // The folded character is tested, not the typed one: the Kelvin sign lowercases to "k" and
        // so still counts as ASCII.
        if (folded.size() == 1 && static_cast<unsigned char>(folded[0]) < 128) {
            bytes.push_back(static_cast<std::uint8_t>(folded[0]));
        } else {
            ascii = false;
        }
    }
    if (ascii) result.asciiBytes = std::move(bytes);
    return result;
}

std::optional<Match> match(const PreparedQuery& query, const PreparedText& text, bool recordingPositions)
{
    if (query.characters.empty()) return std::nullopt;
    if (text.isAscii) {
        // Such a query has a character that ASCII storage cannot contain, so there is no match to
        // look for.
        if (!query.asciiBytes) return std::nullopt;
        return matchAscii(*query.asciiBytes, text, recordingPositions);
    }
    // An ASCII query can still match here, because the folded characters are compared and not the
    // bytes.
    return matchUnicode(query, text, recordingPositions);
}

// Compares folded forms, so case does not matter: "read" is a prefix of "README.md" and earns
// 100,000. An empty query would count as a prefix too, but rank() and highlights() return before
// asking.
std::int64_t nameBonus(const PreparedQuery& query, const PreparedText& name)
{
    auto bonus = [](bool equal, bool prefix) { return equal ? kExactNameBonus : (prefix ? kNamePrefixBonus : 0); };
    if (name.isAscii) {
        if (!query.asciiBytes) return 0;
        const auto& q = *query.asciiBytes;
        const bool prefix = name.ascii.size() >= q.size() && std::equal(q.begin(), q.end(), name.ascii.begin());
        return bonus(prefix && name.ascii.size() == q.size(), prefix);
    }
    std::vector<std::string> folded;
    for (const auto& character : graphemes(name.unicode)) folded.push_back(foldCharacter(character));
    const auto& q = query.characters;
    const bool prefix = folded.size() >= q.size() && std::equal(q.begin(), q.end(), folded.begin());
    return bonus(prefix && folded.size() == q.size(), prefix);
}

// Precomputes the listing order so that rank() can break ties by comparing integers. The result
// has to be made again when the candidates change.
std::vector<std::uint32_t> listingRanks(const std::vector<Candidate>& candidates)
{
    std::vector<std::size_t> order(candidates.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return lessInListingOrder(candidates[a], candidates[b]);
    });
    std::vector<std::uint32_t> ranks(candidates.size());
    // Turns the sorted order into a lookup by candidate: the order 2, 0, 1 gives the ranks 1, 2,
    // 0.
    for (std::size_t place = 0; place < order.size(); ++place) ranks[order[place]] = static_cast<std::uint32_t>(place);
    return ranks;
}

// Returns indexes into candidates, best first, leaving out those that do not match. The ranks must
// come from listingRanks() for the same candidates in the same order.
std::vector<std::size_t> rank(std::string_view queryText, const std::vector<Candidate>& candidates,
                              std::stop_token stop, std::span<const std::uint32_t> ranks)
{
    const PreparedQuery query = prepareQuery(queryText);
    // Only the length is checked. Ranks of another length are ignored, and the order is then
    // worked out from the sort keys.
    const bool hasRanks = ranks.size() == candidates.size();
    // An empty query matches nothing in match(), so listing all candidates has to be handled
    // apart.
    if (query.text.empty()) {
        concurrency::checkCancelled(stop);
        std::vector<std::size_t> all(candidates.size());
        std::iota(all.begin(), all.end(), std::size_t{0});
        if (hasRanks) {
            std::sort(all.begin(), all.end(), [&](std::size_t a, std::size_t b) { return ranks[a] < ranks[b]; });
        } else {
            std::stable_sort(all.begin(), all.end(), [&](std::size_t a, std::size_t b) {
                return lessInListingOrder(candidates[a], candidates[b]);
            });
        }
        return all;
    }

    struct Scored {
        std::size_t index;
        std::int64_t score;
    };
    std::vector<Scored> scored;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Looks at the stop token once per 256 candidates, starting with the first, so that a long
        // list can be abandoned without paying for the check each time.
        if (i % kCancellationStride == 0) concurrency::checkCancelled(stop);
        const Candidate& candidate = candidates[i];
        // A slash in the query switches matching from the file name to the whole path.
        const PreparedText& text = query.isPathQuery ? *candidate.path : *candidate.name;
        const auto found = match(query, text, false);
        if (!found) continue;
        // Name bonuses are left out for path queries, which are scored on the path alone.
        const std::int64_t bonus = query.isPathQuery ? 0 : nameBonus(query, *candidate.name);
        scored.push_back({i, found->score + bonus});
    }
    concurrency::checkCancelled(stop);
    if (hasRanks) {
        // Ranks are distinct, so the order is total and needs no stable sort;
        // a short query matches most of a big project, where comparing sort
        // keys cost more than the matching.
        std::sort(scored.begin(), scored.end(), [&](const Scored& a, const Scored& b) {
            if (a.score != b.score) return a.score > b.score;
            return ranks[a.index] < ranks[b.index];
        });
    } else {
        std::stable_sort(scored.begin(), scored.end(), [&](const Scored& a, const Scored& b) {
            if (a.score != b.score) return a.score > b.score;
            return lessInListingOrder(candidates[a.index], candidates[b.index]);
        });
    }
    std::vector<std::size_t> indices;
    indices.reserve(scored.size());
    for (const auto& s : scored) indices.push_back(s.index);
    return indices;
}

// Uses the same choice of text and the same bonus as rank(), so the score agrees with the one used
// for ordering. The ranges are returned for either the name or the path, with the other list
// empty. An empty query gives an empty result, while nullopt means no match.
std::optional<Highlights> highlights(const PreparedQuery& query, const Candidate& candidate)
{
    if (query.text.empty()) return Highlights{};
    if (query.isPathQuery) {
        auto found = match(query, *candidate.path, true);
        if (!found) return std::nullopt;
        return Highlights{found->score, {}, std::move(found->ranges)};
    }
    auto found = match(query, *candidate.name, true);
    if (!found) return std::nullopt;
    return Highlights{found->score + nameBonus(query, *candidate.name), std::move(found->ranges), {}};
}

// Joins consecutive positions into half-open ranges: 1, 2, 3, 7 becomes 1 to 4 and 7 to 8. The
// positions must be ascending, as programme() delivers them.
std::vector<CharacterRange> rangesFromPositions(const std::vector<std::size_t>& positions)
{
    std::vector<CharacterRange> ranges;
    for (const std::size_t position : positions) {
        if (!ranges.empty() && ranges.back().upper == position) {
            ++ranges.back().upper;
        } else {
            ranges.push_back({position, position + 1});
        }
    }
    return ranges;
}

std::vector<std::pair<std::size_t, std::size_t>> byteRanges(const std::vector<CharacterRange>& ranges,
                                                            std::string_view text)
{
    const auto bounds = platform::graphemeBoundaries(text);
    // There is one boundary more than there are characters, so a range may end at this number and
    // still find its byte offset.
    const std::size_t characters = bounds.size() - 1;
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const auto& range : ranges) {
        // Ranges that do not fit the text are dropped whole, not clipped. In "é.md" with a
        // two-byte "é", the characters 0 to 1 become the bytes 0 to 2.
        if (range.lower > characters || range.upper > characters || range.lower > range.upper) continue;
        out.emplace_back(bounds[range.lower], bounds[range.upper]);
    }
    return out;
}

namespace detail {

// Sends any text through the grapheme matcher, including pure ASCII that match() would give to
// matchAscii(). The scoring rules are the same, so the results of both ways can be compared.
std::optional<Match> matchAsUnicode(const PreparedQuery& query, std::string_view text, bool recordingPositions)
{
    if (query.characters.empty()) return std::nullopt;
    return matchUnicodeCharacters(query, graphemes(text), recordingPositions);
}

}  // namespace detail

}  // namespace sorvane::panels::FileSearchMatcher
