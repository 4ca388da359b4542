/*
 * Reads and writes one off-by-default switch, so a missing key and false mean the same.
 */
#include "render/settings/StrictLineBreaksSetting.h"

#include "render/settings/SharedDefaults.h"
#include "render/settings/detail/DefaultsFlag.h"

namespace sorvane::preview {
namespace {
constexpr std::string_view kStrictLineBreaksKey = "Sorvane.strictLineBreaks";
}

bool currentStrictLineBreaks(const platform::UserDefaults* defaults) {
    return defaults && defaults->boolValue(kStrictLineBreaksKey).value_or(false);
}

void storeStrictLineBreaks(bool strict, platform::UserDefaults* suite) {
    if (suite) detail::storeFlag(*suite, kStrictLineBreaksKey, strict);
}

// The temporary shared pointer lives until the whole call ends, so the raw pointer stays valid
// during the write.
void storeStrictLineBreaks(bool strict) { storeStrictLineBreaks(strict, sharedDefaultsSuite().get()); }

}  // namespace sorvane::preview
