/*
 * Compares and searches UTF-8 text by the collation rules of the user's locale. Each thread makes
 * its ICU collators on first use and keeps them: one that ignores case for equality, one that also
 * ignores accents for searching. The search object is kept too, and is rebuilt only when the
 * pattern changes. Trimming uses no collator, just Unicode's white space property.
 */
#include "workspace/library/organization/detail/LocaleText.h"

#include "platform/text/UserCollationLocale.h"

#include "platform/text/Utf8.h"

#include <unicode/coll.h>
#include <unicode/stsearch.h>
#include <unicode/tblcoll.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/usearch.h>

#include <memory>
#include <string>

namespace sorvane::workspace::detail {
namespace {

icu::UnicodeString unicode(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// Falls back to ICU's root collation when the locale's collator cannot be made, and returns null
// when that fails too. Equality then compares bytes, and the search finds nothing.
std::unique_ptr<icu::Collator> makeCollator(icu::Collator::ECollationStrength strength)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(platform::userCollationLocale(), status));
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) collator.reset();
    }
    if (collator) collator->setStrength(strength);
    return collator;
}

// Collators are costly to open and not safe to share between threads.
icu::Collator* caseBlindCollator()
{
    // Secondary strength ignores case but keeps accents: by the root rules "Cafe" equals "cafe"
    // but not "café".
    thread_local const std::unique_ptr<icu::Collator> collator = makeCollator(icu::Collator::SECONDARY);
    return collator.get();
}

icu::RuleBasedCollator* searchCollator()
{
    thread_local const std::unique_ptr<icu::Collator> collator = makeCollator(icu::Collator::PRIMARY);
    return dynamic_cast<icu::RuleBasedCollator*>(collator.get());
}

}  // namespace

// Each end is decoded a whole character at a time. At the back, stepping over continuation bytes
// finds the character's first byte: for "a" followed by U+3000 (bytes 61 E3 80 80), start goes
// from 3 to 1 and end becomes 1.
std::string_view trimmedWhiteSpace(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!u_isUWhiteSpace(static_cast<UChar32>(platform::decodeUtf8(text, next)))) break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t next = start;
        if (!u_isUWhiteSpace(static_cast<UChar32>(platform::decodeUtf8(text, next)))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    icu::Collator* collator = caseBlindCollator();
    if (!collator) return a == b;
    UErrorCode status = U_ZERO_ERROR;
    const auto result = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                              icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    return U_SUCCESS(status) && result == UCOL_EQUAL;
}

bool containsIgnoringCaseAndDiacritics(std::string_view text, std::string_view pattern)
{
    if (pattern.empty()) return false;
    icu::RuleBasedCollator* collator = searchCollator();
    if (!collator) return false;
    UErrorCode status = U_ZERO_ERROR;
    // One search per thread and pattern: building a search prepares the
    // pattern's tables, which a match over every note of a library would
    // otherwise redo per note. Only the searched text changes between calls.
    thread_local std::unique_ptr<icu::StringSearch> search;
    thread_local std::string searchPattern;
    const icu::UnicodeString searched = unicode(text);
    if (!search || searchPattern != pattern) {
        search = std::make_unique<icu::StringSearch>(unicode(pattern), searched, collator, nullptr, status);
        if (U_FAILURE(status)) {
            // Dropping the failed search makes the next call build a new one, whatever
            // searchPattern still holds.
            search.reset();
            return false;
        }
        searchPattern = std::string(pattern);
    } else {
        search->setText(searched, status);
        if (U_FAILURE(status)) return false;
    }
    const int32_t found = search->first(status);
    return U_SUCCESS(status) && found != USEARCH_DONE;
}

}  // namespace sorvane::workspace::detail
