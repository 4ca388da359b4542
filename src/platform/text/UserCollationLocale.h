#pragma once

#include <unicode/locid.h>

namespace sorvane::platform {

/// The locale whose collation compares names and words for the user: ICU's
/// default locale, or the root locale for the C and POSIX locales.
icu::Locale userCollationLocale();

}  // namespace sorvane::platform
