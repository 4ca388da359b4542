/*
 * Builds the option lists for the language, automatic-saving and open-target pickers, and renews
 * the generation of app-link approvals. languageOptions asks languageSelfName for each title; the
 * other functions work alone. Nothing is kept between calls, so each list is made anew from its
 * input and the current localized strings.
 */
#include "settings/core/GeneralPaneOptions.h"

#include "platform/crypto/RandomUUID.h"
#include "platform/l10n/Localization.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace sorvane::settings {

std::string languageSelfName(const std::string& code)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(code.c_str(), status);
    // A tag can be refused through the status or through a bogus locale. The empty result makes
    // languageOptions show the code itself.
    if (U_FAILURE(status) || locale.isBogus()) return {};
    icu::UnicodeString name;
    locale.getDisplayName(locale, name);
    std::string text;
    name.toUTF8String(text);
    return text;
}

std::vector<LanguageOption> languageOptions(const std::vector<std::string>& availableLanguages)
{
    std::vector<LanguageOption> options{{"", SV_L10N("System Default", "Language picker option")}};
    for (const auto& code : availableLanguages) {
        // "Base" is an entry of the list but not a language, so it gets no row.
        if (code == "Base") continue;
        std::string name = languageSelfName(code);
        options.push_back({code, name.empty() ? code : name});
    }
    return options;
}

std::vector<AutoSaveOption> autoSaveOptions()
{
    // Each value has to pass isAllowedAutoSaveInterval in the settings model, which would
    // otherwise turn it into 1 or 60.
    std::vector<AutoSaveOption> options{
        {SV_L10N("Never", "Automatic saving option"), 0},
        {SV_L10N("Instant", "Automatic saving option"), -2},
        {SV_L10N("30 seconds", "Automatic saving option"), -30},
        {SV_L10N("1 minute", "Automatic saving option"), 1},
    };
    const std::string format = SV_L10N("%d minutes", "Automatic saving option");
    for (std::int64_t minutes : {5, 10, 15, 30, 60}) {
        std::string text = format;
        // The number goes in by plain replacement: 5 turns "%d minutes" into "5 minutes", and a
        // translation without "%d" stays as it is.
        if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(minutes));
        options.push_back({text, minutes});
    }
    return options;
}

std::vector<OpenTargetGroup> openTargetGroups(const std::vector<OpenTargetChoice>& choices)
{
    OpenTargetGroup ai{SV_L10N("AI apps", "Open target group"), {}};
    OpenTargetGroup editors{SV_L10N("Editors", "Open target group"), {}};
    for (const auto& choice : choices) (choice.isAIApp ? ai : editors).choices.push_back(choice);
    std::vector<OpenTargetGroup> groups;
    if (!ai.choices.empty()) groups.push_back(std::move(ai));
    if (!editors.choices.empty()) groups.push_back(std::move(editors));
    return groups;
}

void resetAppLinkApprovals(platform::UserDefaults* suite)
{
    if (!suite) return;
    suite->setString(kApprovedLinkSchemesGenerationKey, platform::randomUUIDString());
}

}  // namespace sorvane::settings
