#pragma once

#include "platform/defaults/UserDefaults.h"

namespace sorvane::preview {

// Strict line breaks: when set, a single line break inside a paragraph stays
// a soft break (as CommonMark has it) instead of a visible one.

/// The Boolean stored under "Sorvane.strictLineBreaks"; false when absent,
/// of another type, or without a store. Any thread.
bool currentStrictLineBreaks(const platform::UserDefaults* defaults);

/// true writes true, false removes the key; nothing without a store.
void storeStrictLineBreaks(bool strict, platform::UserDefaults* suite);
/// The same in the shared suite.
void storeStrictLineBreaks(bool strict);

}  // namespace sorvane::preview
