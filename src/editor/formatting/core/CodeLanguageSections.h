#pragma once

#include "editor/formatting/core/CodeLanguageOption.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::editor::formatting {

/// One titled group of the code-language picker.
struct CodeLanguageSection {
    std::string id;     ///< "recent", "common", "all" or "filter"
    std::string title;  ///< localised
    std::vector<CodeLanguageOption> languages;
    bool operator==(const CodeLanguageSection&) const = default;
};

/// The languages offered first, in this order, when they are in the table.
inline constexpr std::string_view kCommonCodeLanguageIds[] = {
    "swift", "objective-c", "c", "cpp", "python", "javascript", "bash", "json", "html"};

/// What the picker lists for `query`: with a filter (not blank), one
/// "All Languages" section of the matches, or no section when nothing
/// matches; without one, "Recent" (only when `recent` is not empty),
/// "Common" and "All Languages". Pure.
std::vector<CodeLanguageSection> codeLanguageSections(std::string_view query,
                                                      const std::vector<CodeLanguageOption>& recent);

/// The language Return in the filter picks: the first match when the query
/// as typed is not empty (blanks only match every language), else nothing.
std::optional<std::string> codeLanguageForReturn(std::string_view query);

/// The key of a row, so a language listed in two sections is told apart:
/// "recent-python".
std::string codeLanguageRowKey(std::string_view sectionID, std::string_view languageID);

}  // namespace sorvane::editor::formatting
