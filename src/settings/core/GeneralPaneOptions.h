#pragma once

#include "platform/defaults/UserDefaults.h"
#include "settings/core/OpenTargets.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sorvane::settings {

/// One option of the language picker: the stored tag and its text.
struct LanguageOption {
    std::string tag;
    std::string name;
    bool operator==(const LanguageOption&) const = default;
};

/// "System Default" (the empty tag), then each available language named in
/// itself ("de" as Deutsch), or by its code when no name is known.
std::vector<LanguageOption> languageOptions(const std::vector<std::string>& availableLanguages);

/// The name of a language in that language, or nothing when ICU has none.
std::string languageSelfName(const std::string& code);

/// One option of the automatic-saving picker.
struct AutoSaveOption {
    std::string text;
    std::int64_t minutes;
    bool operator==(const AutoSaveOption&) const = default;
};

/// Never (0), Instant (-2), 30 seconds (-30), 1 minute, then 5, 10, 15, 30 and
/// 60 minutes.
std::vector<AutoSaveOption> autoSaveOptions();

/// One titled group of the open-target picker.
struct OpenTargetGroup {
    std::string title;
    std::vector<OpenTargetChoice> choices;
};

/// "AI apps", then "Editors", each in the model's order; an empty group is
/// left out.
std::vector<OpenTargetGroup> openTargetGroups(const std::vector<OpenTargetChoice>& choices);

/// The generation key of app-link approvals in the shared suite.
inline constexpr std::string_view kApprovedLinkSchemesGenerationKey = "Sorvane.approvedLinkSchemes.generation";

/// Withdraws every approval of custom app links: stores a new random UUID as
/// the approvals' generation in `suite`. Nothing without a suite.
void resetAppLinkApprovals(platform::UserDefaults* suite);

}  // namespace sorvane::settings
