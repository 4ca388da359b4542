#pragma once

#include "platform/defaults/UserDefaults.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::preview {

// The application's own interface language. The choice is kept in the
// application's defaults under "AppleLanguages" as a one-element list and
// takes effect at the next launch; an empty choice means the desktop's
// languages apply. Languages are compared as BCP 47 tags: a catalog folder
// "pt_BR" or a locale "de_DE.UTF-8" reads as "pt-BR" or "de-DE".

/// The languages the application is translated into: the names of the
/// folders of `localeFolder` that hold LC_MESSAGES/<domain>.mo, without
/// "Base", sorted.
std::vector<std::string> availableAppLanguages(const std::filesystem::path& localeFolder,
                                               std::string_view domain = "sorvane");
/// The same for the installed catalogs.
std::vector<std::string> availableAppLanguages();

/// The language chosen in the application, matched against `available`, or
/// nothing (no choice stored, no store, or no match).
std::optional<std::string> storedAppLanguage(const platform::UserDefaults* defaults,
                                             const std::vector<std::string>& available);

/// The empty text removes the choice; any other language is stored as the
/// one-element list holding it.
void storeAppLanguage(std::string_view language, platform::UserDefaults& defaults);

/// The desktop's preferred languages, most preferred first: the entries of
/// LANGUAGE, then the first of LC_ALL, LC_MESSAGES and LANG that is set;
/// "C" and "POSIX" are left out. `environment` reads one variable.
std::vector<std::string> globalPreferredLanguages(
    const std::function<std::optional<std::string>(const char*)>& environment);
/// The same from the process environment.
std::vector<std::string> globalPreferredLanguages();

/// The available languages that best serve `preferences`: for the first
/// preference that any available language serves, that language (an exact
/// match first, else the preference with its last subtags removed in turn:
/// "zh-Hans-CN", "zh-Hans", "zh"). Empty when none does.
std::vector<std::string> preferredLocalizations(const std::vector<std::string>& available,
                                                const std::vector<std::string>& preferences);

/// The language the interface shows: a non-empty stored choice as it is
/// (even when no catalog holds it); else the best available language for
/// `preferred`; else the first available; else nothing.
std::optional<std::string> effectiveAppLanguage(std::string_view stored, const std::vector<std::string>& available,
                                                const std::vector<std::string>& preferred);

}  // namespace sorvane::preview
