/*
 * Finds text regardless of case and of composed or decomposed spelling, and accepts a hit only
 * when it begins and ends on whole user-perceived characters of the source. fold() records which
 * source code point each folded unit came from, so a hit in folded units maps back to UTF-16
 * offsets, which CharacterBoundaries then checks. CaselessText prepares one text for many needles;
 * CaselessPattern prepares one needle for many texts and tries cheaper tests before the full
 * mapping.
 */
#include "workspace/search/CaselessSearch.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <optional>

namespace sorvane::workspace {

// breaks is null when ICU could not create the iterator; single UTF-16 units then stand in for
// characters.
struct CharacterBoundaries::Iterator {
    std::unique_ptr<icu::BreakIterator> breaks;
};

// ICU's setText() refers to the string instead of copying it, so the text has to outlive this
// object unchanged.
CharacterBoundaries::CharacterBoundaries(const icu::UnicodeString& text)
    : iterator_(std::make_unique<Iterator>()), length_(text.length())
{
    UErrorCode status = U_ZERO_ERROR;
    iterator_->breaks.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) iterator_->breaks.reset();
    if (iterator_->breaks) iterator_->breaks->setText(text);
}

// Defined here, where Iterator is complete, as the deleter of the unique_ptr requires.
CharacterBoundaries::~CharacterBoundaries() = default;

// Both ends, and offsets beyond them, count as boundaries. For "e" followed by U+0301, offset 1
// does not. The query moves the ICU iterator, so one object cannot serve two threads at once.
bool CharacterBoundaries::isBoundary(std::int32_t offset)
{
    if (offset <= 0 || offset >= length_) return true;
    return !iterator_->breaks || iterator_->breaks->isBoundary(offset);
}

// Steps back up to count characters, stopping at 0; a count of zero or less moves nothing. In "a",
// "e", U+0301, "b", one step from 3 leads to 1, past the accent and its letter together.
std::int32_t CharacterBoundaries::back(std::int32_t offset, std::int64_t count)
{
    auto* breaks = iterator_->breaks.get();
    for (std::int64_t i = 0; i < count && offset > 0; ++i) {
        const std::int32_t previous = breaks ? breaks->preceding(offset) : offset - 1;
        if (previous == icu::BreakIterator::DONE) return 0;
        offset = previous;
    }
    return std::max(offset, 0);
}

// The mirror of back(), stopping at the text's length: in the same example one step from 1 leads
// to 3.
std::int32_t CharacterBoundaries::forward(std::int32_t offset, std::int64_t count)
{
    auto* breaks = iterator_->breaks.get();
    for (std::int64_t i = 0; i < count && offset < length_; ++i) {
        const std::int32_t next = breaks ? breaks->following(offset) : offset + 1;
        if (next == icu::BreakIterator::DONE) return length_;
        offset = next;
    }
    return std::min(offset, length_);
}

namespace {

// The folded, decomposed form of a text, with each unit's source code point.
struct Folded {
    // The three vectors run parallel to units, with one entry for each UTF-16 unit.
    icu::UnicodeString units;
    std::vector<std::int32_t> sourceStart;
    std::vector<std::int32_t> sourceEnd;
    // True on the first unit a source code point produced. "ß" folds to "ss" with true, false, so
    // a search for a single "s" cannot match half of it.
    std::vector<bool> startsGroup;
};

// Works one code point at a time, so each folded unit has exactly one source. Without an NFD
// instance the text is case-folded but not decomposed.
Folded fold(const icu::UnicodeString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    Folded folded;
    folded.sourceStart.reserve(static_cast<std::size_t>(text.length()));
    folded.sourceEnd.reserve(static_cast<std::size_t>(text.length()));
    folded.startsGroup.reserve(static_cast<std::size_t>(text.length()));
    for (std::int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        const std::int32_t next = i + U16_LENGTH(c);
        // ASCII and the unified ideographs neither fold nor decompose (unlike
        // the compatibility ideographs), so most text skips the tables.
        if (c < 0x80 || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)) {
            folded.units.append(static_cast<char16_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
            folded.sourceStart.push_back(i);
            folded.sourceEnd.push_back(next);
            folded.startsGroup.push_back(true);
            i = next;
            continue;
        }
        icu::UnicodeString piece(c);
        piece.foldCase(U_FOLD_CASE_DEFAULT);
        if (nfd) {
            UErrorCode normalizeStatus = U_ZERO_ERROR;
            icu::UnicodeString decomposed = nfd->normalize(piece, normalizeStatus);
            if (U_SUCCESS(normalizeStatus)) piece = decomposed;
        }
        // Units from one code point share its source range: "É" at offset 4 becomes "e" and
        // U+0301, both with start 4 and end 5.
        for (std::int32_t j = 0; j < piece.length(); ++j) {
            folded.units.append(piece.charAt(j));
            folded.sourceStart.push_back(i);
            folded.sourceEnd.push_back(next);
            folded.startsGroup.push_back(j == 0);
        }
        i = next;
    }
    return folded;
}

// Appends the folded, decomposed units of one code point, as fold() does.
void appendFoldedUnits(UChar32 c, std::u16string& units, const icu::Normalizer2*& nfd)
{
    if (c < 0x80 || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)) {
        units.push_back(static_cast<char16_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        return;
    }
    if (!nfd) {
        UErrorCode status = U_ZERO_ERROR;
        nfd = icu::Normalizer2::getNFDInstance(status);
    }
    icu::UnicodeString piece(c);
    piece.foldCase(U_FOLD_CASE_DEFAULT);
    if (nfd) {
        UErrorCode normalizeStatus = U_ZERO_ERROR;
        icu::UnicodeString decomposed = nfd->normalize(piece, normalizeStatus);
        if (U_SUCCESS(normalizeStatus)) piece = decomposed;
    }
    units.append(piece.getBuffer(), static_cast<std::size_t>(piece.length()));
}

// Only the folded units of fold(), for ruling texts out quickly.
std::u16string foldedUnits(const icu::UnicodeString& text)
{
    std::u16string units;
    units.reserve(static_cast<std::size_t>(text.length()));
    const icu::Normalizer2* nfd = nullptr;
    for (std::int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        appendFoldedUnits(c, units, nfd);
    }
    return units;
}

// The same from UTF-8, ill-formed bytes read as U+FFFD as the conversion does.
std::u16string foldedUnits(std::string_view utf8)
{
    std::u16string units;
    units.reserve(utf8.size());
    const icu::Normalizer2* nfd = nullptr;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT_OR_FFFD(bytes, i, length, c);
        appendFoldedUnits(c, units, nfd);
    }
    return units;
}

}  // namespace

// A filled boundaries also marks folded as ready; occurrences() sets both together.
struct CaselessText::Haystack {
    Folded folded;
    std::optional<CharacterBoundaries> boundaries;
};

CaselessText::CaselessText(const icu::UnicodeString& text) : text_(text), haystack_(std::make_unique<Haystack>()) {}

CaselessText::~CaselessText() = default;

// Returns the hits in order and without overlap, as source offsets. An empty needle yields none
// here, whereas CaselessPattern finds it in every text.
std::vector<SearchTextTokenizer::Range> CaselessText::occurrences(const icu::UnicodeString& needle)
{
    std::vector<SearchTextTokenizer::Range> ranges;
    if (text_.isEmpty() || needle.isEmpty()) return ranges;
    const icu::UnicodeString pattern = fold(needle).units;
    if (pattern.isEmpty()) return ranges;
    // Folded and segmented on first use, then shared by every needle.
    if (!haystack_->boundaries) {
        haystack_->folded = fold(text_);
        haystack_->boundaries.emplace(text_);
    }
    const Folded& haystack = haystack_->folded;
    CharacterBoundaries& boundaries = *haystack_->boundaries;

    const std::int32_t total = haystack.units.length();
    std::int32_t from = 0;
    while (from < total) {
        const std::int32_t at = haystack.units.indexOf(pattern, from);
        if (at < 0) break;
        const std::int32_t end = at + pattern.length();
        // Both ends of the hit have to fall between code points. A search for "e" fails on a
        // composed "é" here, since its accent unit starts no group; with a separate accent it
        // fails the boundary check below.
        const bool aligned = haystack.startsGroup[at] && (end == total || haystack.startsGroup[end]);
        if (aligned) {
            const std::int32_t begin = haystack.sourceStart[at];
            const std::int32_t finish = haystack.sourceEnd[end - 1];
            if (boundaries.isBoundary(begin) && boundaries.isBoundary(finish)) {
                ranges.push_back({begin, finish});
                // Continuing at the end keeps hits apart: "aa" in "aaaa" gives 0 to 2 and 2 to 4.
                // A rejected hit advances by one unit only, because a valid one may overlap it.
                from = end;
                continue;
            }
        }
        from = at + 1;
    }
    return ranges;
}

CaselessPattern::CaselessPattern(const icu::UnicodeString& needle)
    : folded_(fold(needle).units), foldedUnits_(folded_.getBuffer(), static_cast<std::size_t>(folded_.length()))
{
    std::string ascii;
    for (std::int32_t i = 0; i < folded_.length(); ++i) {
        const char16_t unit = folded_.charAt(i);
        // A non-ASCII unit leaves asciiFolded_ unset, which keeps isFoundIn() off its byte-wise
        // path. The test is on the folded form, so a Kelvin sign, which folds to "k", still
        // qualifies.
        if (unit >= 0x80) return;
        ascii.push_back(static_cast<char>(unit));
    }
    asciiFolded_ = std::move(ascii);
}

bool CaselessPattern::isFoundIn(std::string_view utf8) const
{
    if (folded_.isEmpty()) return true;
    // In ASCII text every offset is a character boundary except inside a
    // CR LF pair, and folding is lower-casing.
    const bool plain = asciiFolded_ && std::all_of(utf8.begin(), utf8.end(), [](char c) {
                           return static_cast<unsigned char>(c) < 0x80 && c != '\r';
                       });
    if (!plain) {
        // Folding straight from UTF-8 spares texts without the needle the conversion to UTF-16;
        // the rest go to the overload that checks boundaries.
        if (foldedUnits(utf8).find(foldedUnits_) == std::u16string::npos) return false;
        return isFoundIn(icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size()))));
    }
    const std::string& needle = *asciiFolded_;
    // Only the text's side is lowered, as the needle is already folded.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::search(utf8.begin(), utf8.end(), needle.begin(), needle.end(),
                       [&](char a, char b) { return lower(a) == b; }) != utf8.end();
}

bool CaselessPattern::isFoundIn(const icu::UnicodeString& text) const
{
    // Asked before the empty text, so an empty needle is found even there.
    if (folded_.isEmpty()) return true;
    if (text.isEmpty()) return false;
    // Most texts do not hold the needle at all: rule them out before
    // mapping units back to the text and segmenting it.
    if (foldedUnits(text).find(foldedUnits_) == std::u16string::npos) return false;
    const Folded haystack = fold(text);
    std::int32_t at = haystack.units.indexOf(folded_);
    if (at < 0) return false;
    std::optional<CharacterBoundaries> boundaries;
    const std::int32_t total = haystack.units.length();
    while (at >= 0) {
        const std::int32_t end = at + folded_.length();
        if (haystack.startsGroup[at] && (end == total || haystack.startsGroup[end])) {
            // Segmentation waits for the first hit aligned to code points, and later hits reuse
            // it.
            if (!boundaries) boundaries.emplace(text);
            if (boundaries->isBoundary(haystack.sourceStart[at]) && boundaries->isBoundary(haystack.sourceEnd[end - 1])) {
                return true;
            }
        }
        at = haystack.units.indexOf(folded_, at + 1);
    }
    return false;
}

// Folds and segments the text anew on each call; for several needles on one text, keep a
// CaselessText.
std::vector<SearchTextTokenizer::Range> caselessOccurrences(const icu::UnicodeString& text,
                                                            const icu::UnicodeString& needle)
{
    return CaselessText(text).occurrences(needle);
}

}  // namespace sorvane::workspace
