/*
 * Checks how a book gets its language, title and authors before it is packaged. Tables of cases
 * drive three parameterised suites: one for the choice between a declared tag, the detected text
 * language and the locale, one for reading front matter, and one for taking a language out of a
 * locale name. A last group sets the process's locale variables and follows them from the lookup
 * itself up to the finished metadata. Because those variables are shared by the whole process, its
 * fixture saves and restores them around each test.
 */
#include "export/core/EPUBPackage.h"
#include "export/core/LanguageDetection.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace sorvane::exporting {
namespace {

constexpr const char* kEnglish =
    "The export writes the document as a book. Each chapter becomes one file, and the table of contents lists "
    "every heading that has a title.";
constexpr const char* kFrench =
    "L'exportation écrit le document sous forme de livre. Chaque chapitre devient un fichier, et la table des "
    "matières reprend chaque titre.";
// Both Chinese samples say the same sentence, so only the shapes of the characters can tell
// zh-Hans from zh-Hant.
constexpr const char* kSimplified = "导出功能把文档写成一本电子书。每一章成为一个文件，目录列出每一个有标题的章节。";
constexpr const char* kTraditional = "匯出功能把文件寫成一本電子書。每一章成為一個檔案，目錄列出每一個有標題的章節。";
constexpr const char* kHebrew =
    "הייצוא כותב את המסמך כספר. כל פרק הופך לקובץ אחד, ותוכן העניינים מפרט כל כותרת שיש לה שם.";

// The three middle fields are the arguments of resolveLanguage in call order. The name becomes
// part of the test's name, so it must be unique within the table and hold only letters, digits and
// underscores.
struct LanguageCase {
    const char* name;
    std::optional<std::string> declared;
    std::string body;
    std::optional<std::string> locale;
    std::string expected;
};

class ResolveLanguage : public testing::TestWithParam<LanguageCase> {};

TEST_P(ResolveLanguage, Resolves)
{
    const LanguageCase& c = GetParam();
    EXPECT_EQ(EPUBPackage::resolveLanguage(c.declared, c.body, c.locale), c.expected);
}

// The declared tag, the body and the locale mostly name different languages, so the result shows
// which of them was used. With "zh_CN", an English body and "de", the answer "zh-CN" can only come
// from the tag; "english" is not accepted as a tag, so the French body gives "fr". In the last
// case 20,000 sevens fill the part that is examined, the French after them is not seen, and the
// locale's "de" is the answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveLanguage,
    testing::Values(
        LanguageCase{"underscore_becomes_hyphen", "zh_CN", kEnglish, "de", "zh-CN"},
        LanguageCase{"case_kept", "EN-gb", kFrench, std::nullopt, "EN-gb"},
        LanguageCase{"private_use", "en-x-custom", kFrench, std::nullopt, "en-x-custom"},
        LanguageCase{"word_is_no_tag", "english", kFrench, "de", "fr"},
        LanguageCase{"trailing_newline_is_no_tag", "en\n", kFrench, std::nullopt, "fr"},
        LanguageCase{"english_detected", std::nullopt, kEnglish, "de", "en"},
        LanguageCase{"french_detected", std::nullopt, kFrench, "de", "fr"},
        LanguageCase{"simplified_chinese", std::nullopt, kSimplified, "de", "zh-Hans"},
        LanguageCase{"traditional_chinese", std::nullopt, kTraditional, "de", "zh-Hant"},
        // The current tag, not the withdrawn "iw".
        LanguageCase{"hebrew", std::nullopt, kHebrew, "de", "he"},
        LanguageCase{"digits_use_the_locale", std::nullopt, "1234 5678 90\n", "de", "de"},
        LanguageCase{"digits_without_locale", std::nullopt, "1234 5678 90\n", std::nullopt, "en"},
        LanguageCase{"empty_body", std::nullopt, "", std::nullopt, "en"},
        LanguageCase{"only_the_first_20000_characters",
                     std::nullopt, std::string(20'000, '7') + " " + kFrench + kFrench, "de", "de"}),
    [](const testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

// Expected results stand beside the input. An absent title is nullopt rather than an empty string,
// and absent authors are an empty list.
struct MetadataCase {
    const char* name;
    std::string markdown;
    std::optional<std::string> title;
    std::vector<std::string> authors;
    std::string language;
};

class FrontMatterMetadata : public testing::TestWithParam<MetadataCase> {};

TEST_P(FrontMatterMetadata, Reads)
{
    // Detection falls back to the locale; the tests run under C.UTF-8, which names none.
    const EPUBPackage::Metadata metadata = EPUBPackage::frontMatterMetadata(GetParam().markdown);
    // A quoted empty title must arrive here as nullopt, which is what the dash_list row expects
    // from title: "".
    EXPECT_EQ(metadata.title, GetParam().title);
    EXPECT_EQ(metadata.authors, GetParam().authors);
    EXPECT_EQ(metadata.language, GetParam().language);
}

// Bodies made only of digits give detection nothing to work on, so an expected "fr" or "zh-CN"
// must come from the front matter and "en" is the last resort. An empty value does not block the
// alternative key: an empty lang lets language: fr through, and author: [] or a list of blanks
// lets authors through. Between two spellings of the same key the later one wins, so Second
// replaces First.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrontMatterMetadata,
    testing::Values(
        MetadataCase{"none", std::string("# Notes\n\n") + kFrench, std::nullopt, {}, "fr"},
        MetadataCase{"lang_zh_CN", "---\nlang: zh_CN\n---\n1 2 3\n", std::nullopt, {}, "zh-CN"},
        MetadataCase{"lang_word_goes_to_detection", std::string("---\nlang: english\n---\n") + kFrench, std::nullopt,
                     {}, "fr"},
        MetadataCase{"empty_lang_then_language", "---\nlang:\nlanguage: fr\n---\n1 2 3\n", std::nullopt, {}, "fr"},
        MetadataCase{"keys_in_any_case", "---\nTitle:  Field Notes \nAUTHOR: Ann\n---\n1\n", "Field Notes", {"Ann"},
                     "en"},
        MetadataCase{"later_key_wins", "---\nAuthor: First\nauthor: Second\n---\n1\n", std::nullopt, {"Second"}, "en"},
        MetadataCase{"empty_author_list_then_authors", "---\nauthor: []\nauthors: [A, B]\n---\n1\n", std::nullopt,
                     {"A", "B"}, "en"},
        MetadataCase{"blank_author_items_count_as_absent", "---\nauthor: [\" \", \"  \"]\nauthors: C\n---\n1\n",
                     std::nullopt, {"C"}, "en"},
        MetadataCase{"dash_list", "---\nauthors:\n  - Ann\n  - Bob\ntitle: \"\"\n---\n1\n", std::nullopt,
                     {"Ann", "Bob"}, "en"},
        MetadataCase{"toml", "+++\ntitle = \"Book\"\nauthor = [\"Ann\", \"Bob\"]\nlang = \"fr-CA\"\n+++\n1\n", "Book",
                     {"Ann", "Bob"}, "fr-CA"},
        MetadataCase{"unclosed_block_is_body", "---\ntitle: Lost\n", std::nullopt, {}, "en"}),
    [](const testing::TestParamInfo<MetadataCase>& info) { return std::string(info.param.name); });

struct LocaleCase {
    const char* name;
    const char* locale;
    std::optional<std::string> language;
};

class LocaleLanguage : public testing::TestWithParam<LocaleCase> {};

// The input is only the name, so these cases do not depend on the environment the tests run in.
TEST_P(LocaleLanguage, Parses) { EXPECT_EQ(languageOfLocaleName(GetParam().locale), GetParam().language); }

// Territory, character set and modifier are cut off and the rest is lowercased: PT_br gives pt,
// de@euro gives de. The old code iw is turned into he, matching what detection reports for Hebrew.
// C, POSIX and the empty name stand for no language.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleLanguage,
    testing::Values(LocaleCase{"full", "fr_FR.UTF-8", "fr"}, LocaleCase{"modifier", "de@euro", "de"},
                    LocaleCase{"three_letters", "ast_ES", "ast"}, LocaleCase{"upper_case", "PT_br", "pt"},
                    LocaleCase{"withdrawn_code", "iw_IL.UTF-8", "he"},
                    LocaleCase{"c", "C", std::nullopt}, LocaleCase{"c_utf8", "C.UTF-8", std::nullopt},
                    LocaleCase{"posix", "POSIX", std::nullopt}, LocaleCase{"empty", "", std::nullopt}),
    [](const testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.name); });

// Sets the locale variables for one test and puts the old values back.
class LocaleVariables : public testing::Test {
protected:
    // Only variables that exist are recorded, which lets TearDown tell an unset variable from an
    // empty one. The values are copied into strings because a later setenv may overwrite the
    // memory getenv points to.
    void SetUp() override
    {
        for (const char* name : kNames)
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
    }
    // Everything is unset first, since a variable the test introduced has no saved value and would
    // otherwise leak into later tests of the same process.
    void TearDown() override
    {
        for (const char* name : kNames) unsetenv(name);
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }
    // A null value removes the variable, while "" leaves it set but empty; the test below needs
    // both.
    static void set(const char* name, const char* value)
    {
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    // Only these names are saved and restored, so a test that sets another variable has to add it
    // here.
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<std::string, std::string>> saved_;
};

// The steps build on each other: each assertion depends on the variables left by the lines before
// it.
TEST_F(LocaleVariables, FirstSetVariableDecides)
{
    set("LC_ALL", "");
    set("LC_MESSAGES", "pt_BR.UTF-8");
    set("LANG", "fr_FR.UTF-8");
    // LC_ALL is set but empty, which counts as not set, so LC_MESSAGES decides ahead of LANG.
    EXPECT_EQ(currentLocaleLanguage(), "pt");
    set("LC_MESSAGES", nullptr);
    EXPECT_EQ(currentLocaleLanguage(), "fr");
    set("LC_ALL", "es_ES");
    EXPECT_EQ(currentLocaleLanguage(), "es");
    set("LC_ALL", "C");
    // C is a real value and ends the search with no language, although LANG still holds
    // fr_FR.UTF-8.
    EXPECT_EQ(currentLocaleLanguage(), std::nullopt);
}

// Digits alone cannot be detected, so both entry points must reach the environment:
// resolveLanguage when it is given no locale argument, and frontMatterMetadata through its own
// detection.
TEST_F(LocaleVariables, UndetectedTextTakesTheLocalesLanguage)
{
    set("LC_ALL", "it_IT.UTF-8");
    EXPECT_EQ(EPUBPackage::resolveLanguage(std::nullopt, "12 34"), "it");
    EXPECT_EQ(EPUBPackage::frontMatterMetadata("---\ntitle: T\n---\n56 78\n").language, "it");
}

}  // namespace
}  // namespace sorvane::exporting
