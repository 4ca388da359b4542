/*
 * Brings text to Unicode NFC through ICU, so that "e" followed by U+0301 and the single character
 * U+00E9 give the same bytes.
 */
#include "workspace/library/detail/CanonicalOrder.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace sorvane::workspace::detail {

std::string canonicalForm(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // When ICU fails, the caller gets the original bytes back instead of an error.
    if (U_FAILURE(status) || !nfc) return std::string(text);
    const icu::UnicodeString normalized = nfc->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    normalized.toUTF8String(out);
    return out;
}

}  // namespace sorvane::workspace::detail
