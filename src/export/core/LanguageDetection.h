#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::exporting {

/// The dominant language of a text as a BCP 47 tag ("en", "fr", Hebrew as
/// "he", Chinese as "zh-Hans" or "zh-Hant" by its script), or nothing when
/// the recogniser is unsure or cannot place the text. Reads the whole text given; any thread.
std::optional<std::string> dominantLanguage(std::string_view text);

/// The language code of a locale name such as "fr_FR.UTF-8" or "de@euro"
/// (a withdrawn code by its successor: "iw_IL" gives "he"); nothing for "C",
/// "POSIX" and names without a language.
std::optional<std::string> languageOfLocaleName(std::string_view locale);

/// The language of the user's locale: the first of LC_ALL, LC_MESSAGES and
/// LANG that is set and not empty decides.
std::optional<std::string> currentLocaleLanguage();

}  // namespace sorvane::exporting
