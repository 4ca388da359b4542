/*
 * Checks the table of code languages: its order, its search, its lookup by id and the short list
 * of recent choices kept in user defaults. Results are compared as lists of ids, so order and
 * repeats count as much as membership. The tests of the recent list each start from an empty
 * in-memory store and sometimes read or write the stored value directly, which tells cleaning done
 * on reading apart from what is really written.
 */
#include "editor/formatting/core/CodeLanguageOption.h"

#include <gtest/gtest.h>

namespace sorvane::editor::formatting {
namespace {

std::vector<std::string> ids(const std::vector<CodeLanguageOption>& options) {
    std::vector<std::string> result;
    for (const auto& option : options) result.push_back(option.id);
    return result;
}

// Reads the stored ids without the cleaning that recent() does. The marker "<absent>" keeps a
// missing list from looking like an empty one in a failed comparison.
std::vector<std::string> stored(const platform::UserDefaults& defaults) {
    return defaults.stringArrayValue(kRecentCodeLanguagesKey).value_or(std::vector<std::string>{"<absent>"});
}

TEST(CodeLanguageOptionTest, TheFullListIsSortedByNameIgnoringCase) {
    const auto& all = CodeLanguageOption::all();
    ASSERT_EQ(all.size(), 22u);
    // The order follows the names, not the ids: csharp stands before cpp, and text falls between
    // objective-c and python.
    EXPECT_EQ(ids(all), (std::vector<std::string>{"bash", "c", "csharp", "cpp", "css", "go", "hcl", "html", "java",
                                                  "javascript", "json", "kotlin", "objective-c", "text", "python",
                                                  "ruby", "rust", "sql", "swift", "toml", "typescript", "yaml"}));
    const auto cpp = CodeLanguageOption::optionsFor({"cpp"});
    ASSERT_EQ(cpp.size(), 1u);
    EXPECT_EQ(cpp.front().glyph, "C\u207A\u207A");
}

struct MatchCase {
    const char* name;
    std::string query;
    std::vector<std::string> expected;
};

class CodeLanguageMatchingTest : public testing::TestWithParam<MatchCase> {};

TEST_P(CodeLanguageMatchingTest, FindsByNameIdAndAlias) {
    const auto& c = GetParam();
    EXPECT_EQ(ids(CodeLanguageOption::matching(c.query)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Queries, CodeLanguageMatchingTest,
    testing::Values(MatchCase{"Blanks", " \t\n ", ids(CodeLanguageOption::all())},
                    MatchCase{"Alias", "yml", {"yaml"}},
                    MatchCase{"AliasWord", "terraform", {"hcl"}},
                    MatchCase{"Capitals", "SCRIPT", {"javascript", "typescript"}},
                    MatchCase{"ShortAlias", "sh", {"bash", "csharp"}},
                    MatchCase{"TrimmedQuery", "  rust\n", {"rust"}},
                    MatchCase{"Umlaut", "b\u00E4sh", {"bash"}},
                    MatchCase{"AcrossFields", "Bash bash", {"bash"}},
                    MatchCase{"Nothing", "cobol", {}}),
    [](const auto& info) { return info.param.name; });

TEST(CodeLanguageOptionTest, LookupKeepsTheGivenOrderAndSkipsUnknownAndRepeatedIds) {
    // The result follows the request, not the alphabetical order of the full list. The second json
    // goes, and nosuch and the capitalised Bash add nothing.
    EXPECT_EQ(ids(CodeLanguageOption::optionsFor({"json", "bash", "nosuch", "json", "Bash"})),
              (std::vector<std::string>{"json", "bash"}));
}

TEST(CodeLanguageOptionTest, TheRecentListIsCleanedOnReadingAndCappedAtFive) {
    auto defaults = platform::makeInMemoryDefaults();
    EXPECT_TRUE(CodeLanguageOption::recent(*defaults).empty());
    defaults->set(kRecentCodeLanguagesKey, nlohmann::json{"bash", "bash", "nosuch", "json"});
    EXPECT_EQ(ids(CodeLanguageOption::recent(*defaults)), (std::vector<std::string>{"bash", "json"}));
    // A plain string in place of a list counts as no recent choices, not as a list of one.
    defaults->set(kRecentCodeLanguagesKey, "python");
    EXPECT_TRUE(CodeLanguageOption::recent(*defaults).empty());
    // Six known ids: the front of the list is kept, so toml, the sixth, is cut.
    defaults->set(kRecentCodeLanguagesKey, nlohmann::json{"c", "go", "sql", "rust", "ruby", "toml"});
    EXPECT_EQ(ids(CodeLanguageOption::recent(*defaults)), (std::vector<std::string>{"c", "go", "sql", "rust", "ruby"}));
}

TEST(CodeLanguageOptionTest, RecordingPutsTheChoiceFirstWithoutRepeats) {
    auto defaults = platform::makeInMemoryDefaults();
    CodeLanguageOption::recordRecent("python", *defaults);
    CodeLanguageOption::recordRecent("bash", *defaults);
    // Recording python again moves it from behind bash to the front.
    CodeLanguageOption::recordRecent("python", *defaults);
    EXPECT_EQ(stored(*defaults), (std::vector<std::string>{"python", "bash"}));
}

TEST(CodeLanguageOptionTest, RecordingSixKeepsTheNewestFive) {
    auto defaults = platform::makeInMemoryDefaults();
    // Each record goes in front, so the sixth pushes out c, the oldest.
    for (const char* id : {"c", "go", "sql", "rust", "ruby", "toml"}) CodeLanguageOption::recordRecent(id, *defaults);
    EXPECT_EQ(stored(*defaults), (std::vector<std::string>{"toml", "ruby", "rust", "sql", "go"}));
}

TEST(CodeLanguageOptionTest, AnUnknownIdIsNeverStoredAndStaleEntriesGoAtTheNextRecord) {
    auto defaults = platform::makeInMemoryDefaults();
    CodeLanguageOption::recordRecent("pascal", *defaults);
    // A refused id leaves the key unset; not even an empty list is written.
    EXPECT_FALSE(defaults->object(kRecentCodeLanguagesKey).has_value());
    defaults->set(kRecentCodeLanguagesKey, nlohmann::json{"json", "nosuch", "json"});
    // Refusing an id also leaves an existing list as it was, stale entries included.
    CodeLanguageOption::recordRecent("pascal", *defaults);
    EXPECT_EQ(stored(*defaults), (std::vector<std::string>{"json", "nosuch", "json"}));
    // A known id rewrites the list from its cleaned form: go in front, json once, nosuch gone.
    CodeLanguageOption::recordRecent("go", *defaults);
    EXPECT_EQ(stored(*defaults), (std::vector<std::string>{"go", "json"}));
}

}  // namespace
}  // namespace sorvane::editor::formatting
