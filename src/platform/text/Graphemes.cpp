#include "platform/text/Graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <memory>

namespace sorvane::platform {
namespace {

// Break iterators are costly to create and not safe to share, so each thread
// keeps one.
icu::BreakIterator* characterIterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) it.reset();
        return it;
    }();
    return iterator.get();
}

template <typename Visit>
void visitBoundaries(std::string_view text, Visit visit)
{
    icu::BreakIterator* it = characterIterator();
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (!it || U_FAILURE(status)) {
        // Without ICU data every code point counts as one character.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) visit(i);
        }
        visit(text.size());
        utext_close(ut);
        return;
    }
    it->setText(ut, status);
    for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next()) {
        visit(static_cast<std::size_t>(b));
    }
    // Detach before closing so the iterator holds no dangling text.
    it->setText(icu::UnicodeString());
    utext_close(ut);
}

}  // namespace

std::size_t graphemeCount(std::string_view text)
{
    std::size_t boundaries = 0;
    visitBoundaries(text, [&](std::size_t) { ++boundaries; });
    return boundaries > 0 ? boundaries - 1 : 0;
}

std::vector<std::size_t> graphemeBoundaries(std::string_view text)
{
    std::vector<std::size_t> out;
    visitBoundaries(text, [&](std::size_t b) { out.push_back(b); });
    if (out.empty()) out.push_back(0);
    return out;
}

}  // namespace sorvane::platform
