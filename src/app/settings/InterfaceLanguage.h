#pragma once

#include "platform/defaults/UserDefaults.h"

#include <optional>
#include <string>
#include <vector>

namespace sorvane::app {

/// The value LANGUAGE needs for the interface language chosen in the
/// settings (of `available`, the program's catalogues) to be gettext's first
/// preference, ahead of the user's own list `current`; nothing when no
/// carried language is chosen and the list stays as it is.
std::optional<std::string> interfaceLanguageList(const platform::UserDefaults& standard,
                                                 const std::vector<std::string>& available,
                                                 const std::optional<std::string>& current);

/// Puts the chosen interface language into effect for this process. Call at
/// start, before any text is translated and before any thread starts.
void applyChosenInterfaceLanguage(const platform::UserDefaults& standard);

}  // namespace sorvane::app
