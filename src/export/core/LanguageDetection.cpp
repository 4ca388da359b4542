#include "export/core/LanguageDetection.h"

#include "platform/text/Utf8.h"

// CLD2's header uses the C standard library without including it.
#include <cstdio>
#include <cld2/public/compact_lang_det.h>

#include <climits>
#include <cstdlib>
#include <utility>

namespace sorvane::exporting {

namespace {

// Language codes ISO 639 withdrew, which CLD2 and old locale names still
// use, by the codes that replaced them: a reading system looks for "he".
std::string currentLanguageCode(std::string code)
{
    static constexpr std::pair<std::string_view, std::string_view> kReplaced[] = {
        {"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}};
    for (const auto& [withdrawn, current] : kReplaced)
        if (code == withdrawn) return std::string(current);
    return code;
}

}  // namespace

std::optional<std::string> dominantLanguage(std::string_view given)
{
    std::string repaired;
    std::string_view text = given;
    if (!platform::isValidUtf8(text)) {
        repaired = platform::sanitizeUtf8(text);
        text = repaired;
    }
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    CLD2::Language top3[3];
    int percent3[3];
    int textBytes = 0;
    bool reliable = false;
    const CLD2::Language language = CLD2::ExtDetectLanguageSummary(text.data(), static_cast<int>(text.size()), true,
                                                                   top3, percent3, &textBytes, &reliable);
    if (!reliable || language == CLD2::UNKNOWN_LANGUAGE) return std::nullopt;
    const std::string code = CLD2::LanguageCode(language);
    // "un" is CLD2's undetermined language; "xx-" codes name a script only.
    if (code.empty() || code == "un" || code.starts_with("xx")) return std::nullopt;
    if (code == "zh") return std::string("zh-Hans");
    return currentLanguageCode(code);
}

std::optional<std::string> languageOfLocaleName(std::string_view locale)
{
    const std::size_t end = locale.find_first_of("_.@");
    const std::string_view language = locale.substr(0, end);
    if (language.size() < 2 || language.size() > 3) return std::nullopt;
    std::string code;
    for (char c : language) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c < 'a' || c > 'z') return std::nullopt;
        code += c;
    }
    return currentLanguageCode(std::move(code));
}

std::optional<std::string> currentLocaleLanguage()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return languageOfLocaleName(value);
    }
    return std::nullopt;
}

}  // namespace sorvane::exporting
