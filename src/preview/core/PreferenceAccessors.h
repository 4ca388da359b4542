#pragma once

#include "platform/defaults/UserDefaults.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace sorvane::preview {

// Window preferences in the application's own defaults. The Booleans are
// never stored as false: switching one off removes its key.

/// true sets "Sorvane.alwaysOnTop"; false removes it.
void storeAlwaysOnTop(bool onTop, platform::UserDefaults& defaults);
void storeAlwaysOnTop(bool onTop);

/// true sets "Sorvane.opensDocumentsInTabs"; false removes it.
void storeOpensDocumentsInTabs(bool inTabs, platform::UserDefaults& defaults);
void storeOpensDocumentsInTabs(bool inTabs);

/// The number stored under "Sorvane.autoSaveIntervalMinutes": -30, -2 and 0
/// as they are, anything else limited to 1...60; 0 when absent or not a
/// number.
std::int64_t storedAutoSaveIntervalMinutes(const platform::UserDefaults& defaults);

/// The autosave interval: -30 means 30 seconds, -2 means 2 seconds, 0 means
/// no autosave (nothing), n means n minutes.
std::optional<std::chrono::seconds> autoSaveInterval(const platform::UserDefaults& defaults);
/// The same from the standard defaults.
std::optional<std::chrono::seconds> autoSaveInterval();

}  // namespace sorvane::preview
