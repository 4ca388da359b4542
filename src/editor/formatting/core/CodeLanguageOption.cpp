/*
 * Holds the table of code languages and answers searches, lookups by id and the list of recent
 * choices. The table is sorted on first use and then shared; the other functions read it and
 * return copies of its entries. Stored recent ids go through the same lookup as any others, so ids
 * the table doesn't know drop out on reading. Recording a choice reads the old list, puts the new
 * id in front and stores the whole list again.
 */
#include "editor/formatting/core/CodeLanguageOption.h"

#include "editor/formatting/core/TextTrimming.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

namespace sorvane::editor::formatting {
namespace {

// Applies both when the list is read and when it is written.
constexpr std::size_t kRecentLimit = 5;

// Each row is id, name, glyph, aliases. Row order matters only between names that sort as equal.
// Ids are stored in the user's defaults, so a renamed id disappears from recent lists saved
// earlier.
std::vector<CodeLanguageOption> table() {
    return {
        {"bash", "Bash", "$", "shell sh zsh console"},
        {"c", "C", "C", "h"},
        {"cpp", "C++", "C\u207A\u207A", "cc hpp"},
        {"csharp", "C#", "C#", "cs"},
        {"css", "CSS", "#", "scss"},
        {"go", "Go", "Go", "golang"},
        {"hcl", "HCL", "{}", "terraform tf"},
        {"html", "HTML", "<>", "htm xml"},
        {"java", "Java", "J", ""},
        {"javascript", "JavaScript", "JS", "js jsx node"},
        {"json", "JSON", "{}", "jsonc"},
        {"kotlin", "Kotlin", "K", "kt"},
        {"objective-c", "Objective-C", "m", "objc objectivec"},
        {"text", "Plain Text", "\u00B6", "txt plaintext"},
        {"python", "Python", "Py", "py"},
        {"ruby", "Ruby", "Rb", "rb"},
        {"rust", "Rust", "Rs", "rs"},
        {"sql", "SQL", "SQL", ""},
        {"swift", "Swift", "", ""},
        {"toml", "TOML", "T", ""},
        {"typescript", "TypeScript", "TS", "ts tsx"},
        {"yaml", "YAML", "Y", "yml"},
    };
}

icu::Locale collationLocale() {
    // ICU's collation for the C and POSIX locales is code-point order, which
    // is not what a file manager shows; those users get the root order.
    const icu::Locale& locale = icu::Locale::getDefault();
    // The variant test catches en_US_POSIX, whose language part is just "en"; the other two catch
    // a locale that carries "c" or the whole name as its language.
    if (std::strcmp(locale.getVariant(), "POSIX") == 0 || std::strcmp(locale.getLanguage(), "c") == 0 ||
        std::strcmp(locale.getLanguage(), "en_US_POSIX") == 0) {
        return icu::Locale::getRoot();
    }
    return locale;
}

std::vector<CodeLanguageOption> sortedTable() {
    auto options = table();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(collationLocale(), status));
    // Without a collator the names are ordered by bytes, where capitals come before small letters:
    // "JSON" then precedes "Java", while a collator puts "Java" first.
    if (U_FAILURE(status) || !collator) {
        std::stable_sort(options.begin(), options.end(),
                         [](const auto& a, const auto& b) { return a.name < b.name; });
        return options;
    }
    // Secondary strength ignores case but still tells accents apart. Names that compare equal keep
    // their table order, as the sort is stable.
    collator->setStrength(icu::Collator::SECONDARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    std::stable_sort(options.begin(), options.end(), [&](const auto& a, const auto& b) {
        // ICU functions do nothing when handed a status that already failed, so each comparison
        // starts with a new one.
        UErrorCode compared = U_ZERO_ERROR;
        return collator->compareUTF8(a.name, b.name, compared) == UCOL_LESS;
    });
    return options;
}

/// Case and accents folded away: decomposed, combining marks dropped, case folded.
icu::UnicodeString folded(std::string_view text) {
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    // If the normalizer is missing or fails, the text is used undecomposed: case is still folded,
    // but precomposed accented letters keep their accents.
    icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
    if (U_FAILURE(status)) decomposed = source;
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        // "É" decomposes into "E" and a combining acute; the mark is dropped here and the final
        // folding gives "e". The loop steps by whole code points, one or two UTF-16 units, so
        // surrogate pairs are never split.
        if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
        i += U16_LENGTH(c);
    }
    return bare.foldCase();
}

}  // namespace

const std::vector<CodeLanguageOption>& CodeLanguageOption::all() {
    static const std::vector<CodeLanguageOption> options = sortedTable();
    return options;
}

std::vector<CodeLanguageOption> CodeLanguageOption::matching(std::string_view query) {
    const std::string_view needle = trimmedWhitespace(query);
    if (needle.empty()) return all();
    const icu::UnicodeString foldedNeedle = folded(needle);
    std::vector<CodeLanguageOption> result;
    for (const auto& option : all()) {
        // The query is looked for anywhere in this joined text, also in the middle of a word or
        // across two fields. "js" finds JavaScript through an alias and JSON through its name.
        const std::string haystack = option.name + " " + option.id + " " + option.aliases;
        if (folded(haystack).indexOf(foldedNeedle) >= 0) result.push_back(option);
    }
    return result;
}

std::vector<CodeLanguageOption> CodeLanguageOption::optionsFor(const std::vector<std::string>& ids) {
    std::vector<CodeLanguageOption> result;
    std::set<std::string> seen;
    for (const auto& id : ids) {
        // insert reports false for an id seen before, so the first occurrence fixes its place in
        // the result.
        if (!seen.insert(id).second) continue;
        const auto& options = all();
        auto found = std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.id == id; });
        if (found != options.end()) result.push_back(*found);
    }
    return result;
}

std::vector<CodeLanguageOption> CodeLanguageOption::recent(const platform::UserDefaults& defaults) {
    auto ids = defaults.stringArrayValue(kRecentCodeLanguagesKey);
    if (!ids) return {};
    auto options = optionsFor(*ids);
    // Cut after the lookup, so unknown or repeated ids don't use up places: six stored ids with
    // one unknown still give five languages.
    if (options.size() > kRecentLimit) options.resize(kRecentLimit);
    return options;
}

void CodeLanguageOption::recordRecent(std::string_view id, platform::UserDefaults& defaults) {
    const auto& options = all();
    if (std::none_of(options.begin(), options.end(), [&](const auto& o) { return o.id == id; })) return;
    // With go, c, sql, java, css stored, recording sql gives sql, go, c, java, css; recording rust
    // gives rust, go, c, sql, java, and css falls off the end.
    nlohmann::json list = nlohmann::json::array();
    list.push_back(std::string(id));
    for (const auto& option : recent(defaults)) {
        if (option.id != id && list.size() < kRecentLimit) list.push_back(option.id);
    }
    defaults.set(kRecentCodeLanguagesKey, std::move(list));
}

}  // namespace sorvane::editor::formatting
