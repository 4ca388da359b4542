/*
 * Adds a byte column to its line's entry in the start table, then rejects a result that would cut
 * a character in two. Cheap byte tests settle the common positions first, and only the rest go to
 * an ICU character iterator.
 */
#include "render/SourceIndex.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

namespace sorvane::render {
namespace {

bool isGraphemeBoundary(std::string_view text, std::size_t offset)
{
    if (offset == 0 || offset == text.size()) return true;
    // A UTF-8 continuation byte lies inside a code point, so it is never a boundary.
    if ((static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) return false;
    // Most positions sit next to ASCII, where only CR LF joins two bytes.
    const unsigned char before = static_cast<unsigned char>(text[offset - 1]);
    const unsigned char at = static_cast<unsigned char>(text[offset]);
    if (before < 0x80 && at < 0x80) return !(before == '\r' && at == '\n');
    // Each thread keeps its own iterator, since it is costly to create and holds the text being
    // examined.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(it) : nullptr;
    }();
    // Without ICU the offset is accepted, as it at least starts a code point.
    if (!iterator) return true;
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return true;
    iterator->setText(ut, status);
    const bool boundary = U_SUCCESS(status) && iterator->isBoundary(static_cast<int32_t>(offset));
    // The iterator outlives this call, so it must let go of the caller's bytes.
    iterator->setText(icu::UnicodeString());
    utext_close(ut);
    return boundary;
}

}  // namespace

std::optional<std::size_t> sourceIndex(int line, int column, std::string_view text,
                                       const std::vector<std::size_t>& lineStarts)
{
    if (line < 1 || static_cast<std::size_t>(line) > lineStarts.size() || column < 1) return std::nullopt;
    const std::size_t offset = lineStarts[static_cast<std::size_t>(line - 1)] + static_cast<std::size_t>(column - 1);
    if (offset > text.size() || !isGraphemeBoundary(text, offset)) return std::nullopt;
    return offset;
}

}  // namespace sorvane::render
