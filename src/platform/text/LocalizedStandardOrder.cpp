#include "platform/text/LocalizedStandardOrder.h"
#include "platform/text/UserCollationLocale.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <cstring>

namespace sorvane::platform {

namespace {

int plainCompare(std::string_view a, std::string_view b)
{
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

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


struct LocalizedStandardOrder::Impl {
    std::unique_ptr<icu::Collator> collator;
};

LocalizedStandardOrder::LocalizedStandardOrder() : impl_(std::make_unique<Impl>())
{
    UErrorCode status = U_ZERO_ERROR;
    impl_->collator.reset(icu::Collator::createInstance(userCollationLocale(), status));
    if (U_FAILURE(status) || !impl_->collator) {
        status = U_ZERO_ERROR;
        impl_->collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (U_FAILURE(status) || !impl_->collator) {
        impl_->collator.reset();
        return;
    }
    // Secondary strength keeps accents apart and ignores case.
    impl_->collator->setStrength(icu::Collator::SECONDARY);
    status = U_ZERO_ERROR;
    impl_->collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
}

LocalizedStandardOrder::~LocalizedStandardOrder() = default;

const LocalizedStandardOrder& LocalizedStandardOrder::shared()
{
    static const LocalizedStandardOrder order;
    return order;
}

int LocalizedStandardOrder::compare(std::string_view a, std::string_view b) const
{
    if (!impl_->collator) return plainCompare(a, b);
    UErrorCode status = U_ZERO_ERROR;
    const auto result = impl_->collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                                     icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status)) return plainCompare(a, b);
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

}  // namespace sorvane::platform
