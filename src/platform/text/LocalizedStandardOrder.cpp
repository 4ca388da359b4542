/*
 * Compares names with an ICU collator and builds byte keys for the same order. The constructor
 * tries the user's locale, then the root locale, and leaves the collator null if both fail;
 * compare and sortKey then both use plain byte order, so they still agree. The collator is not
 * changed after construction, which lets threads share one instance.
 */
#include "platform/text/LocalizedStandardOrder.h"
#include "platform/text/UserCollationLocale.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstring>

namespace sorvane::platform {

namespace {

// Compares bytes as unsigned values and reduces the result to -1, 0 or 1.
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
        // ICU functions do nothing when handed a failed status, so it must be cleared before the
        // second try.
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

// Defined here because unique_ptr can only destroy Impl where the type is complete.
LocalizedStandardOrder::~LocalizedStandardOrder() = default;

const LocalizedStandardOrder& LocalizedStandardOrder::shared()
{
    // Initialized once even when threads race for the first call; the locale found then stays in
    // use.
    static const LocalizedStandardOrder order;
    return order;
}

int LocalizedStandardOrder::compare(std::string_view a, std::string_view b) const
{
    if (!impl_->collator) return plainCompare(a, b);
    UErrorCode status = U_ZERO_ERROR;
    const auto result = impl_->collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                                     icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    // A failed comparison still has to give an answer, so it falls back to byte order.
    if (U_FAILURE(status)) return plainCompare(a, b);
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

std::string LocalizedStandardOrder::sortKey(std::string_view text) const
{
    if (!impl_->collator) return std::string(text);
    const icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string key(64, '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(key.data());
    int32_t length = impl_->collator->getSortKey(unicode, bytes, static_cast<int32_t>(key.size()));
    // getSortKey returns the full length needed even when the buffer is too small. A key of 90
    // bytes overruns the first 64, is fetched again into 90, and ends as 89 without its zero byte.
    if (length > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(length));
        length = impl_->collator->getSortKey(unicode, reinterpret_cast<uint8_t*>(key.data()), length);
    }
    // The key ends in a zero byte, which plain order does not need.
    key.resize(length > 0 ? static_cast<std::size_t>(length - 1) : 0);
    return key;
}

}  // namespace sorvane::platform
