/*
 * Orders names by the user's language rules through an ICU collator built once per object. The
 * constructor tries the user's locale, then the root locale. With no collator at all, or when a
 * single comparison fails, less() falls back to plain byte order, so it gives an answer either
 * way.
 */
#include "workspace/library/detail/NameCollator.h"
#include "workspace/library/detail/UserCollationLocale.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <cstring>
#include <memory>

namespace sorvane::workspace::detail {

icu::Locale userCollationLocale()
{
    // ICU maps the C and POSIX locales to en_US_POSIX, whose collation is
    // code-point order ("Banana" before "apple"); those users get the root
    // order, which is what a file manager shows them.
    const icu::Locale& locale = icu::Locale::getDefault();
    if (std::strcmp(locale.getVariant(), "POSIX") == 0 || std::strcmp(locale.getLanguage(), "c") == 0) {
        return icu::Locale::getRoot();
    }
    return locale;
}

struct NameCollator::Impl {
    std::unique_ptr<icu::Collator> collator;
};

NameCollator::NameCollator() : impl_(std::make_unique<Impl>())
{
    auto& collator_ = impl_->collator;
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(icu::Collator::createInstance(userCollationLocale(), status));
    if (U_FAILURE(status) || !collator_) {
        // ICU calls return at once when the status passed in already holds a failure, so it must
        // be reset before the second try.
        status = U_ZERO_ERROR;
        collator_.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (collator_) {
        status = U_ZERO_ERROR;
        // Secondary strength ignores case but not accents: for "a" and "A" less() is false both
        // ways, while "a" and "á" differ. Numeric collation puts "file2" before "file10".
        collator_->setStrength(icu::Collator::SECONDARY);
        collator_->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    }
}

NameCollator::~NameCollator() = default;

bool NameCollator::less(std::string_view a, std::string_view b) const
{
    const auto& collator_ = impl_->collator;
    if (!collator_) return a < b;
    UErrorCode status = U_ZERO_ERROR;
    const auto result = collator_->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                               icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status)) return a < b;
    return result == UCOL_LESS;
}

}  // namespace sorvane::workspace::detail
