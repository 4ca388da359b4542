/*
 * Keeps one flag in a defaults store, with false represented by a missing key.
 */
#include "preview/core/StrictLineBreaksSetting.h"

#include "preview/core/SharedDefaults.h"

namespace sorvane::preview {
namespace {
constexpr std::string_view kStrictLineBreaksKey = "Sorvane.strictLineBreaks";
}

bool currentStrictLineBreaks(const platform::UserDefaults* defaults) {
    return defaults && defaults->boolValue(kStrictLineBreaksKey).value_or(false);
}

// Removing the key for false reads back the same, because currentStrictLineBreaks answers false
// for a missing value.
void storeStrictLineBreaks(bool strict, platform::UserDefaults* suite) {
    if (!suite) return;
    if (strict)
        suite->setBool(kStrictLineBreaksKey, true);
    else
        suite->remove(kStrictLineBreaksKey);
}

void storeStrictLineBreaks(bool strict) { storeStrictLineBreaks(strict, sharedDefaultsSuite().get()); }

}  // namespace sorvane::preview
