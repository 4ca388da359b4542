/*
 * Reads a book's title, authors and language from a Markdown document's front matter.
 * frontMatterMetadata splits the text, parses the TOML or YAML part and looks entries up by
 * lower-case key. The declared language and the remaining body then go to resolveLanguage, which
 * takes the first source that yields a language: declaration, detection, locale, then English.
 */
#include "export/core/EPUBPackage.h"

#include "export/core/LanguageDetection.h"
#include "platform/text/RegularExpression.h"
#include "platform/text/Utf8.h"
#include "render/MarkdownHTMLFrontMatter.h"

#include <map>

namespace sorvane::exporting {
namespace {

constexpr std::size_t kDetectionCharacters = 20'000;

std::string trimmedSpaces(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// A well-formed language tag: language, subtags, extensions, private use.
const platform::RegularExpression& languageTagPattern()
{
    // Single-character subtags open an extension, except x, which is kept for the private part at
    // the end. "de-CH-1996" matches; "english" does not, as the first part has two or three
    // letters.
    static const platform::RegularExpression pattern(
        "^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*(-[A-WY-Za-wy-z0-9](-[A-Za-z0-9]{2,8})+)*(-[Xx](-[A-Za-z0-9]{1,8})+)?$");
    return pattern;
}

// The first `count` Unicode scalars of a valid UTF-8 text.
std::string_view prefixOfScalars(std::string_view text, std::size_t count)
{
    // Steps from lead byte to lead byte, so the cut does not split a character: two scalars of
    // "éa" are three bytes.
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size() && seen < count; ++seen)
        at += platform::utf8SequenceLength(static_cast<unsigned char>(text[at]));
    return text.substr(0, std::min(at, text.size()));
}

}  // namespace

std::string EPUBPackage::resolveLanguage(const std::optional<std::string>& declared, std::string_view body)
{
    return resolveLanguage(declared, body, currentLocaleLanguage());
}

std::string EPUBPackage::resolveLanguage(const std::optional<std::string>& declared, std::string_view givenBody,
                                         const std::optional<std::string>& localeLanguage)
{
    if (declared) {
        // Works on a copy, in which "en_US" becomes "en-US"; a tag that then fails the test is
        // passed over.
        std::string tag = *declared;
        for (char& c : tag)
            if (c == '_') c = '-';
        if (platform::isValidUtf8(tag) && languageTagPattern().matchesWhole(tag)) return tag;
    }
    // Must outlive body, which views it after a repair.
    std::string repaired;
    std::string_view body = givenBody;
    if (!platform::isValidUtf8(body)) {
        repaired = platform::sanitizeUtf8(body);
        body = repaired;
    }
    if (auto detected = dominantLanguage(prefixOfScalars(body, kDetectionCharacters))) return *detected;
    if (localeLanguage && !localeLanguage->empty()) return *localeLanguage;
    return "en";
}

EPUBPackage::Metadata EPUBPackage::frontMatterMetadata(std::string_view markdown)
{
    const render::FrontmatterSplit split = render::splitFrontmatter(markdown);
    std::vector<render::FrontmatterEntry> entries;
    if (split.frontmatter)
        entries = split.isTOML.value_or(false) ? render::parseTOMLFrontmatter(*split.frontmatter)
                                               : render::parseYAMLFrontmatter(*split.frontmatter);
    // Holds pointers into entries, so entries must not change from here on.
    std::map<std::string, const render::FrontmatterEntry*> byKey;
    for (const render::FrontmatterEntry& entry : entries) {
        std::string key = entry.key;
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        byKey[key] = &entry;  // a later entry of the same key wins
    }
    const auto find = [&byKey](const char* key) -> const render::FrontmatterEntry* {
        const auto found = byKey.find(key);
        return found == byKey.end() ? nullptr : found->second;
    };

    Metadata metadata;
    // The key author is tried first; authors counts only when author is absent or has nothing but
    // blank names. An entry without items is one name, so a value "A, B" stays one author.
    for (const char* key : {"author", "authors"}) {
        const render::FrontmatterEntry* entry = find(key);
        if (!entry) continue;
        const std::vector<std::string> raw = entry->items ? *entry->items : std::vector<std::string>{entry->value};
        std::vector<std::string> authors;
        for (const std::string& item : raw)
            if (std::string name = trimmedSpaces(item); !name.empty()) authors.push_back(std::move(name));
        if (!authors.empty()) {
            metadata.authors = std::move(authors);
            break;
        }
    }
    if (const auto* entry = find("title")) {
        if (std::string title = trimmedSpaces(entry->value); !title.empty()) metadata.title = std::move(title);
    }
    std::optional<std::string> declared;
    // The first non-blank value is taken before its form is tested: a malformed lang leads on to
    // detection, not to language.
    for (const char* key : {"lang", "language"}) {
        const auto* entry = find(key);
        if (!entry) continue;
        if (std::string value = trimmedSpaces(entry->value); !value.empty()) {
            declared = std::move(value);
            break;
        }
    }
    // Detection gets the body without the front matter, so keys and values there do not sway it.
    metadata.language = resolveLanguage(declared, split.body);
    return metadata;
}

}  // namespace sorvane::exporting
