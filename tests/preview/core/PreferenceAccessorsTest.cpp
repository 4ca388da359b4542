/*
 * Checks how stored preferences become the values the program works with: auto-save timing, window
 * flags and the interface language. The preference tests write to an in-memory store made afresh
 * in each test, read back through the accessors and also look at the raw keys, because an absent
 * key stands for the default. The language tests pass plain lists of available and preferred
 * languages to the matching functions, and supply their own environment lookup and catalog
 * folders, so the machine's own settings don't enter into the result.
 */
#include "preview/core/AppLanguageSetting.h"
#include "preview/core/PreferenceAccessors.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>

using namespace sorvane::preview;
using sorvane::platform::makeInMemoryDefaults;
using namespace std::chrono_literals;

namespace {

struct IntervalCase {
    const char* name;
    std::optional<nlohmann::json> stored;
    // The value after normalising, which can differ from the stored one. The special values -30
    // and -2 pass through unchanged, since they stand for seconds.
    std::int64_t minutes;
    std::optional<std::chrono::seconds> interval;
};

class AutoSaveInterval : public testing::TestWithParam<IntervalCase> {};

TEST_P(AutoSaveInterval, ReadsSpecialValuesAndLimits) {
    auto defaults = makeInMemoryDefaults();
    // The Absent case skips the write, so it tests a missing key and not a stored null.
    if (GetParam().stored) defaults->set("Sorvane.autoSaveIntervalMinutes", *GetParam().stored);
    EXPECT_EQ(storedAutoSaveIntervalMinutes(*defaults), GetParam().minutes);
    EXPECT_EQ(autoSaveInterval(*defaults), GetParam().interval);
}

// Both -1 and -5 are raised to 1 and give 60s, while -2 is a two-second interval. 90 is cut to 60
// before the conversion, giving 3600s, and 2.9 is truncated to 2, giving 120s. A string or a
// boolean counts as no setting, so true must not turn into one minute.
INSTANTIATE_TEST_SUITE_P(, AutoSaveInterval,
                         testing::Values(IntervalCase{"Absent", std::nullopt, 0, std::nullopt},
                                         IntervalCase{"Off", 0, 0, std::nullopt},
                                         IntervalCase{"ThirtySeconds", -30, -30, 30s},
                                         IntervalCase{"TwoSeconds", -2, -2, 2s},
                                         IntervalCase{"OtherNegative", -1, 1, 60s},
                                         IntervalCase{"FarNegative", -5, 1, 60s},
                                         IntervalCase{"Minutes", 7, 7, 420s},
                                         IntervalCase{"AboveLimit", 90, 60, 3600s},
                                         IntervalCase{"Fraction", 2.9, 2, 120s},
                                         IntervalCase{"NotANumber", "5", 0, std::nullopt},
                                         IntervalCase{"Boolean", true, 0, std::nullopt}),
                         [](const auto& info) { return info.param.name; });

TEST(WindowPreferences, SwitchingOffLeavesNoKey) {
    auto defaults = makeInMemoryDefaults();
    storeAlwaysOnTop(true, *defaults);
    storeOpensDocumentsInTabs(true, *defaults);
    EXPECT_EQ(defaults->boolValue("Sorvane.alwaysOnTop"), true);
    EXPECT_EQ(defaults->boolValue("Sorvane.opensDocumentsInTabs"), true);
    storeAlwaysOnTop(false, *defaults);
    storeOpensDocumentsInTabs(false, *defaults);
    // Off is stored as absence. A false left behind under either key would make this dictionary
    // non-empty.
    EXPECT_TRUE(defaults->dictionaryRepresentation().empty());
}

TEST(AppLanguage, EmptyChoiceRemovesTheKeyAndTheDesktopLanguagesApplyAgain) {
    auto defaults = makeInMemoryDefaults();
    const std::vector<std::string> available = {"de", "en", "zh-Hans"};
    storeAppLanguage("de", *defaults);
    EXPECT_EQ(defaults->stringArrayValue("AppleLanguages"), std::vector<std::string>{"de"});
    EXPECT_EQ(storedAppLanguage(defaults.get(), available), "de");

    storeAppLanguage("", *defaults);
    EXPECT_FALSE(defaults->object("AppleLanguages"));
    // No choice reads as an empty optional, and value_or turns that into the empty string, which
    // effectiveAppLanguage takes to mean that the desktop languages decide.
    auto stored = storedAppLanguage(defaults.get(), available);
    EXPECT_FALSE(stored);
    EXPECT_EQ(effectiveAppLanguage(stored.value_or(""), available, {"zh-Hans-CN", "en-US"}), "zh-Hans");
}

TEST(AppLanguage, StoredChoiceIsEffectiveEvenWithoutACatalog) {
    // A stored choice is returned without being checked against the available list. With no choice
    // and nothing to serve ja, the first available language is the answer, and an empty list gives
    // none.
    EXPECT_EQ(effectiveAppLanguage("fr", {"de", "en"}, {"de"}), "fr");
    EXPECT_EQ(effectiveAppLanguage("", {"de", "en"}, {"ja"}), "de");
    EXPECT_EQ(effectiveAppLanguage("", {}, {"ja"}), std::nullopt);
}

struct MatchCase {
    const char* name;
    std::vector<std::string> available;
    std::vector<std::string> preferences;
    // Spelled as in available, not as in the preference: pt-BR finds the folder pt_BR and the
    // result is pt_BR.
    std::vector<std::string> expected;
};

class PreferredLocalizations : public testing::TestWithParam<MatchCase> {};

TEST_P(PreferredLocalizations, FirstServedPreferenceWins) {
    EXPECT_EQ(preferredLocalizations(GetParam().available, GetParam().preferences), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    , PreferredLocalizations,
    testing::Values(MatchCase{"Exact", {"de", "en"}, {"en"}, {"en"}},
                    MatchCase{"RegionFallsBackToLanguage", {"de", "en"}, {"de-AT"}, {"de"}},
                    MatchCase{"ScriptKept", {"zh-Hans", "zh-Hant"}, {"zh-Hant-TW"}, {"zh-Hant"}},
                    MatchCase{"LaterPreferenceServes", {"en", "fr"}, {"ja", "fr-CA"}, {"fr"}},
                    MatchCase{"CatalogFolderName", {"de", "pt_BR"}, {"pt-BR"}, {"pt_BR"}},
                    MatchCase{"LocaleName", {"de", "en"}, {"de_CH.UTF-8"}, {"de"}},
                    MatchCase{"NothingServes", {"de"}, {"ja"}, {}}),
    [](const auto& info) { return info.param.name; });

TEST(DesktopLanguages, FollowGettextPrecedence) {
    // The empty LC_ALL counts as unset, so LC_MESSAGES is taken and LANG is passed over. The
    // LANGUAGE entries come first, C is dropped, and de_DE.UTF-8 loses its encoding to become
    // de-DE.
    std::map<std::string, std::string> environment = {
        {"LANGUAGE", "pt_BR:pt:C"}, {"LC_ALL", ""}, {"LC_MESSAGES", "de_DE.UTF-8"}, {"LANG", "en_US.UTF-8"}};
    auto lookup = [&](const char* name) -> std::optional<std::string> {
        if (auto it = environment.find(name); it != environment.end()) return it->second;
        return std::nullopt;
    };
    EXPECT_EQ(globalPreferredLanguages(lookup), (std::vector<std::string>{"pt-BR", "pt", "de-DE"}));
    // The lambda captures the map by reference, so replacing the contents changes what the same
    // lookup returns.
    environment = {{"LANG", "C.UTF-8"}};
    EXPECT_TRUE(globalPreferredLanguages(lookup).empty());
}

TEST(AvailableLanguages, AreTheInstalledCatalogsWithoutBase) {
    sorvane::test::TempDir locale;
    locale.write("de/LC_MESSAGES/sorvane.mo", "x");
    locale.write("zh_CN/LC_MESSAGES/sorvane.mo", "x");
    locale.write("Base/LC_MESSAGES/sorvane.mo", "x");
    // A folder counts when it holds sorvane.mo, so fr is left out, and Base is left out even
    // though it has the right file.
    locale.write("fr/LC_MESSAGES/other.mo", "x");
    EXPECT_EQ(availableAppLanguages(locale.path()), (std::vector<std::string>{"de", "zh_CN"}));
    EXPECT_TRUE(availableAppLanguages(locale / "missing").empty());
}

}  // namespace
