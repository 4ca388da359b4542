/*
 * Works out which language the app shows. The candidates are the locale folders that hold a
 * message catalog; the wishes come from a stored setting or from the environment's locale
 * variables. preferredLocalizations() matches the two and serves both the stored choice and the
 * fallback in effectiveAppLanguage(). Names are compared as tags, with "-" for "_" and without
 * regard to case.
 */
#include "preview/core/AppLanguageSetting.h"

#include "platform/paths/ResourcePaths.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace sorvane::preview {
namespace {

constexpr std::string_view kLanguagesKey = "AppleLanguages";

// "de_DE.UTF-8@euro" -> "de-DE"; tags pass unchanged.
std::string languageTag(std::string_view name) {
    auto end = name.find_first_of(".@");
    std::string tag(name.substr(0, end));
    std::replace(tag.begin(), tag.end(), '_', '-');
    return tag;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only, so the result does not depend on the current locale.
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> availableAppLanguages(const std::filesystem::path& localeFolder, std::string_view domain) {
    std::vector<std::string> languages;
    std::error_code error;
    std::filesystem::directory_iterator entries(localeFolder, error);
    if (error) return languages;
    std::string catalog = std::string(domain) + ".mo";
    for (const auto& entry : entries) {
        auto name = entry.path().filename().string();
        if (name == "Base") continue;
        // A folder counts only with <name>/LC_MESSAGES/<domain>.mo inside; other entries are
        // passed over.
        if (std::filesystem::is_regular_file(entry.path() / "LC_MESSAGES" / catalog, error))
            languages.push_back(name);
    }
    // Directory order is unspecified; sorting makes the first entry, which effectiveAppLanguage()
    // falls back to, the same on every run.
    std::sort(languages.begin(), languages.end());
    return languages;
}

std::vector<std::string> availableAppLanguages() {
    return availableAppLanguages(platform::resourcePath("locale"));
}

std::optional<std::string> storedAppLanguage(const platform::UserDefaults* defaults,
                                             const std::vector<std::string>& available) {
    if (!defaults) return std::nullopt;
    auto stored = defaults->stringArrayValue(kLanguagesKey).value_or(std::vector<std::string>{});
    if (stored.empty()) return std::nullopt;
    // The stored value is matched, not returned as it stands: a stored "de-AT" with only "de"
    // available gives "de", and a language without a catalog gives nothing.
    auto matches = preferredLocalizations(available, stored);
    if (matches.empty()) return std::nullopt;
    return matches.front();
}

void storeAppLanguage(std::string_view language, platform::UserDefaults& defaults) {
    // An empty language means no choice of its own, so the key is removed; otherwise a one-element
    // array is written, the form storedAppLanguage() reads.
    if (language.empty())
        defaults.remove(kLanguagesKey);
    else
        defaults.set(kLanguagesKey, nlohmann::json::array({std::string(language)}));
}

std::vector<std::string> globalPreferredLanguages(
    const std::function<std::optional<std::string>(const char*)>& environment) {
    std::vector<std::string> names;
    auto add = [&](std::string_view name) {
        // "C", "POSIX" and names such as "C.UTF-8" name no language.
        if (name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.")) return;
        auto tag = languageTag(name);
        // Duplicates keep their first, more preferred place.
        if (!tag.empty() && std::find(names.begin(), names.end(), tag) == names.end()) names.push_back(tag);
    };
    // As gettext reads them: LANGUAGE is a list of preferences, the locale
    // variables name one each, in this order of precedence.
    if (auto list = environment("LANGUAGE")) {
        // LANGUAGE "de_AT:en" with LANG "en_US.UTF-8" gives "de-AT", "en", "en-US". Empty items
        // between colons are dropped by add().
        std::string_view rest = *list;
        while (!rest.empty()) {
            auto colon = rest.find(':');
            add(rest.substr(0, colon));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // The first variable that is not empty ends the search even when add() rejects it: LC_ALL
        // "C" hides LANG.
        if (auto value = environment(variable); value && !value->empty()) {
            add(*value);
            break;
        }
    }
    return names;
}

std::vector<std::string> globalPreferredLanguages() {
    return globalPreferredLanguages([](const char* name) -> std::optional<std::string> {
        if (const char* value = std::getenv(name)) return std::string(value);
        return std::nullopt;
    });
}

// Gives at most one language, spelled as in `available`. An earlier preference wins even in
// shortened form: with "de" and "fr" available, "de-AT" before "fr" yields "de".
std::vector<std::string> preferredLocalizations(const std::vector<std::string>& available,
                                                const std::vector<std::string>& preferences) {
    for (const auto& preference : preferences) {
        std::string candidate = languageTag(preference);
        while (!candidate.empty()) {
            for (const auto& language : available)
                if (equalIgnoringCase(languageTag(language), candidate)) return {language};
            // Drops the last subtag and tries again: "zh-Hant-TW", then "zh-Hant", then "zh". Only
            // the preference is shortened, so a wish for "de" does not match an available "de-DE".
            auto dash = candidate.rfind('-');
            if (dash == std::string::npos) break;
            candidate.resize(dash);
        }
    }
    return {};
}

std::optional<std::string> effectiveAppLanguage(std::string_view stored, const std::vector<std::string>& available,
                                                const std::vector<std::string>& preferred) {
    // A stored language is returned without a check against `available`.
    if (!stored.empty()) return std::string(stored);
    auto matches = preferredLocalizations(available, preferred);
    if (!matches.empty()) return matches.front();
    if (!available.empty()) return available.front();
    return std::nullopt;
}

}  // namespace sorvane::preview
