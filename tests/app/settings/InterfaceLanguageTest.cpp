#include "app/settings/InterfaceLanguage.h"

#include "preview/core/AppLanguageSetting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sorvane::app {
namespace {

// The language chosen in the settings has to reach gettext, which reads its
// list of preferences from LANGUAGE; nothing else puts the choice into effect.
TEST(InterfaceLanguage, TheStoredChoiceLeadsTheLanguageList)
{
    struct Case {
        const char* name;
        std::optional<std::string> chosen;
        std::optional<std::string> environment;
        std::optional<std::string> expected;
    };
    const std::vector<std::string> available{"de", "fr", "pt_BR"};
    const Case cases[] = {
        {"a choice with no list of the user's", "de", std::nullopt, "de"},
        {"a choice ahead of the user's list", "de", "fr:en", "de:fr:en"},
        {"a regional name", "pt-BR", "", "pt_BR"},
        {"no choice leaves the list alone", std::nullopt, "fr:en", std::nullopt},
        {"a choice the program no longer carries", "ja", "fr", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto defaults = platform::makeInMemoryDefaults();
        if (c.chosen) preview::storeAppLanguage(*c.chosen, *defaults);
        EXPECT_EQ(interfaceLanguageList(*defaults, available, c.environment), c.expected);
    }
}

}  // namespace
}  // namespace sorvane::app
