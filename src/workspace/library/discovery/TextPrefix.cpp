#include "workspace/library/discovery/detail/TextPrefix.h"

#include "platform/text/Utf8.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <memory>
#include <optional>

namespace sorvane::workspace::detail {
namespace {

// Break iterators are costly to create and may not be shared between
// threads, so each thread keeps its own.
icu::BreakIterator* characterIterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) it.reset();
        return it;
    }();
    return iterator.get();
}

// Code points of these break classes have a cluster boundary between any two
// of them (nothing joins Other, Control or LF to a neighbour of those classes;
// only CR joins the LF after it), and no rule that decides a later boundary
// looks back past one. Most text is made of them.
bool isLoneCluster(char32_t c)
{
    if (c < 0x80) return c != '\r';
    const auto type = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
    return type == U_GCB_OTHER || type == U_GCB_CONTROL || type == U_GCB_LF;
}

// The byte offset after `count` clusters of `piece` by ICU's rules, or
// nothing with `counted` set to the clusters it holds when there are fewer.
std::optional<std::size_t> icuPrefixEnd(std::string_view piece, std::size_t count, std::size_t& counted)
{
    counted = 0;
    icu::BreakIterator* it = characterIterator();
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, piece.data(), static_cast<int64_t>(piece.size()), &status);
    if (!it || U_FAILURE(status)) {
        // Without ICU data every code point counts as one character.
        utext_close(ut);
        for (std::size_t i = 0; i < piece.size(); ++i) {
            if ((static_cast<unsigned char>(piece[i]) & 0xC0) != 0x80 && counted++ == count) return i;
        }
        return std::nullopt;
    }
    it->setText(ut, status);
    std::optional<std::size_t> end;
    for (int32_t at = it->next(); at != icu::BreakIterator::DONE; at = it->next()) {
        if (++counted == count) {
            end = static_cast<std::size_t>(at);
            break;
        }
    }
    // Detach before closing so the iterator keeps no dangling text.
    it->setText(icu::UnicodeString());
    utext_close(ut);
    return end;
}

// The byte offset after `count` clusters, or the text's size. The text is
// cut into pieces at boundaries between two lone-cluster code points: a
// piece of one code point is one cluster, and only longer pieces (a letter
// with its marks, an emoji sequence, a Hangul syllable in jamo) go to ICU,
// which segments a piece alone exactly as it would within the whole text.
std::size_t prefixEnd(std::string_view text, std::size_t count)
{
    // Every cluster takes at least one byte.
    if (text.size() <= count) return text.size();
    if (count == 0) return 0;
    std::size_t clusters = 0;
    std::size_t pieceStart = 0;
    std::size_t pieceCodePoints = 0;
    bool previousLone = true;
    // Counts the piece that ends at `end`; true with `end` moved when the
    // prefix ends inside it or at its end.
    const auto closePiece = [&](std::size_t& end) {
        if (pieceCodePoints == 1) return ++clusters == count;
        std::size_t counted = 0;
        const auto within = icuPrefixEnd(text.substr(pieceStart, end - pieceStart), count - clusters, counted);
        clusters += counted;
        if (!within) return false;
        end = pieceStart + *within;
        return true;
    };
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next = i;
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool lone = byte < 0x80 ? (++next, byte != '\r') : isLoneCluster(platform::decodeUtf8(text, next));
        if (lone && previousLone && pieceCodePoints > 0) {
            std::size_t end = i;
            if (closePiece(end)) return end;
            pieceStart = i;
            pieceCodePoints = 0;
        }
        ++pieceCodePoints;
        previousLone = lone;
        i = next;
    }
    std::size_t end = text.size();
    if (pieceCodePoints > 0 && closePiece(end)) return end;
    return text.size();
}

}  // namespace

std::string_view graphemePrefix(std::string_view text, std::size_t count)
{
    return text.substr(0, prefixEnd(text, count));
}

bool hasAtLeastGraphemes(std::string_view text, std::size_t count)
{
    if (count == 0) return true;
    // ASCII other than CR, and the CJK ideographs, never join a neighbour
    // into one cluster: text of only these has a cluster per code point, and
    // most words are such text.
    std::size_t points = 0;
    bool simple = true;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = platform::decodeUtf8(text, i);
        ++points;
        if (!((c < 0x80 && c != '\r') || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF))) simple = false;
    }
    if (points < count) return false;
    if (simple) return true;
    return prefixEnd(text, count - 1) < text.size();
}

}  // namespace sorvane::workspace::detail
