/*
 * Decides which groups of languages the picker shows for a filter text, which language Return
 * chooses, and how a row is named.
 */
#include "editor/formatting/core/CodeLanguageSections.h"

#include "editor/formatting/core/TextTrimming.h"
#include "platform/l10n/Localization.h"

namespace sorvane::editor::formatting {

std::vector<CodeLanguageSection> codeLanguageSections(std::string_view query,
                                                      const std::vector<CodeLanguageOption>& recent) {
    const std::string allTitle = SV_L10N("All Languages", "Code language picker section");
    // A query of blanks only counts as no filter here.
    if (!trimmedWhitespace(query).empty()) {
        auto matches = CodeLanguageOption::matching(query);
        if (matches.empty()) return {};
        return {{"filter", allTitle, std::move(matches)}};
    }
    std::vector<CodeLanguageSection> sections;
    if (!recent.empty()) sections.push_back({"recent", SV_L10N("Recent", "Code language picker section"), recent});
    std::vector<std::string> common(std::begin(kCommonCodeLanguageIds), std::end(kCommonCodeLanguageIds));
    // Ids missing from the table are left out by the lookup, and the constant's order is kept.
    sections.push_back(
        {"common", SV_L10N("Common", "Code language picker section"), CodeLanguageOption::optionsFor(common)});
    sections.push_back({"all", allTitle, CodeLanguageOption::all()});
    return sections;
}

std::optional<std::string> codeLanguageForReturn(std::string_view query) {
    if (query.empty()) return std::nullopt;
    auto matches = CodeLanguageOption::matching(query);
    if (matches.empty()) return std::nullopt;
    // Matches are not ranked, the first in table order wins: "c" picks "bash", since its alias
    // "console" contains the letter and Bash sorts first.
    return matches.front().id;
}

// The section ids contain no hyphen, so the first one ends the section part, even in
// "common-objective-c".
std::string codeLanguageRowKey(std::string_view sectionID, std::string_view languageID) {
    return std::string(sectionID) + "-" + std::string(languageID);
}

}  // namespace sorvane::editor::formatting
