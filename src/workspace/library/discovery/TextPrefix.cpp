#include "workspace/library/discovery/detail/TextPrefix.h"

#include "platform/text/Utf8.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <memory>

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

// The byte offset after `count` clusters, or the text's size.
std::size_t prefixEnd(std::string_view text, std::size_t count)
{
    // Every cluster takes at least one byte.
    if (text.size() <= count) return text.size();
    icu::BreakIterator* it = characterIterator();
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (!it || U_FAILURE(status)) {
        // Without ICU data every code point counts as one character.
        utext_close(ut);
        std::size_t seen = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) return i;
        }
        return text.size();
    }
    it->setText(ut, status);
    std::size_t end = text.size();
    const int32_t at = it->next(static_cast<int32_t>(count));
    if (at != icu::BreakIterator::DONE) end = static_cast<std::size_t>(at);
    // Detach before closing so the iterator keeps no dangling text.
    it->setText(icu::UnicodeString());
    utext_close(ut);
    return end;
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
