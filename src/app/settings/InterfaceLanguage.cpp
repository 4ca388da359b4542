/*
 * Puts the stored interface language at the head of this process's LANGUAGE variable. The list is
 * built from arguments alone, and the environment is read and written only around it.
 */
#include "app/settings/InterfaceLanguage.h"

#include "preview/core/AppLanguageSetting.h"

#include <cstdlib>

namespace sorvane::app {

std::optional<std::string> interfaceLanguageList(const platform::UserDefaults& standard,
                                                 const std::vector<std::string>& available,
                                                 const std::optional<std::string>& current)
{
    // The catalogue's own name ("pt_BR"), as gettext looks it up.
    const std::optional<std::string> chosen = preview::storedAppLanguage(&standard, available);
    if (!chosen || chosen->empty()) return std::nullopt;
    if (!current || current->empty()) return *chosen;
    // A choice of "pt_BR" with LANGUAGE "de:en" gives "pt_BR:de:en", so the user's own languages
    // still serve as fallbacks.
    return *chosen + ":" + *current;
}

void applyChosenInterfaceLanguage(const platform::UserDefaults& standard)
{
    const char* current = std::getenv("LANGUAGE");
    const auto list = interfaceLanguageList(standard, preview::availableAppLanguages(),
                                            current ? std::optional<std::string>(current) : std::nullopt);
    if (list) ::setenv("LANGUAGE", list->c_str(), 1);
}

}  // namespace sorvane::app
