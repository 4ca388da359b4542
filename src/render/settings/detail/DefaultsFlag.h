#pragma once

#include "platform/defaults/UserDefaults.h"

#include <string_view>

namespace sorvane::preview::detail {

/// Writes a switch that is off by default: on is stored, off removes the key,
/// so a store never holds a value that only repeats the default.
inline void storeFlag(platform::UserDefaults& defaults, std::string_view key, bool value) {
    if (value)
        defaults.setBool(key, true);
    else
        defaults.remove(key);
}

}  // namespace sorvane::preview::detail
