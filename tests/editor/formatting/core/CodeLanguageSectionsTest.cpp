/*
 * Checks how code languages are grouped into sections for a query, which language the Return
 * action picks, and which link addresses may be saved. Recent languages are passed in as options
 * already looked up, so no stored defaults take part in these tests.
 */
#include "editor/formatting/core/CodeLanguageSections.h"
#include "editor/formatting/core/LinkFormatInput.h"

#include <gtest/gtest.h>

namespace sorvane::editor::formatting {
namespace {

// Writes each section as id:count, so that one comparison covers which sections appear, their
// order and their sizes.
std::vector<std::string> sectionIDs(const std::vector<CodeLanguageSection>& sections) {
    std::vector<std::string> result;
    for (const auto& section : sections) result.push_back(section.id + ":" + std::to_string(section.languages.size()));
    return result;
}

TEST(CodeLanguageSectionsTest, WithoutAFilterRecentComesOnlyWhenThereIsOne) {
    // Without recent languages their section is left out rather than listed empty.
    EXPECT_EQ(sectionIDs(codeLanguageSections("", {})), (std::vector<std::string>{"common:9", "all:22"}));
    const auto recent = CodeLanguageOption::optionsFor({"python", "yaml"});
    // A query of blanks counts as no filter, so the usual sections stay.
    const auto sections = codeLanguageSections("   ", recent);
    EXPECT_EQ(sectionIDs(sections), (std::vector<std::string>{"recent:2", "common:9", "all:22"}));
    EXPECT_EQ(sections[0].title, "Recent");
    EXPECT_EQ(sections[1].languages.front().id, "swift");
    EXPECT_EQ(sections[2].title, "All Languages");
    // Python is both recent and common; its rows are told apart.
    EXPECT_NE(codeLanguageRowKey("recent", "python"), codeLanguageRowKey("common", "python"));
    EXPECT_EQ(codeLanguageRowKey("recent", "python"), "recent-python");
}

TEST(CodeLanguageSectionsTest, AFilterListsItsMatchesOrNothing) {
    // A filter replaces the usual sections with a single one. The recent go does not match "sh"
    // and so appears nowhere.
    const auto sections = codeLanguageSections("sh", CodeLanguageOption::optionsFor({"go"}));
    ASSERT_EQ(sectionIDs(sections), (std::vector<std::string>{"filter:2"}));
    EXPECT_EQ(sections[0].languages.front().name, "Bash");
    // No match gives no section at all, not an empty filter section.
    EXPECT_TRUE(codeLanguageSections("cobol", {}).empty());
}

struct ReturnCase {
    const char* name;
    std::string query;
    std::optional<std::string> expected;
};

class CodeLanguageReturnTest : public testing::TestWithParam<ReturnCase> {};

TEST_P(CodeLanguageReturnTest, PicksTheFirstMatch) {
    EXPECT_EQ(codeLanguageForReturn(GetParam().query), GetParam().expected);
}

// Empty and blank queries differ here: the empty one picks nothing, while two spaces match the
// full list and pick its first entry, bash. "script" matches both javascript and typescript, and
// the earlier one wins.
INSTANTIATE_TEST_SUITE_P(Queries, CodeLanguageReturnTest,
                         testing::Values(ReturnCase{"Empty", "", std::nullopt},
                                         ReturnCase{"BlanksPickTheFirstOfAll", "  ", "bash"},
                                         ReturnCase{"Match", "script", "javascript"},
                                         ReturnCase{"NoMatch", "cobol", std::nullopt}),
                         [](const auto& info) { return info.param.name; });

struct AddressCase {
    const char* name;
    std::string address;
    bool canSave;
    // Compared only where canSave is true; the rejected cases leave it empty.
    std::string saved;
};

class LinkAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(LinkAddressTest, SavesOnlyAnAddressWithoutLineBreaks) {
    const auto& c = GetParam();
    EXPECT_EQ(canSaveLinkAddress(c.address), c.canSave);
    if (c.canSave) EXPECT_EQ(savedLinkAddress(c.address), c.saved);
}

// The check applies to the trimmed address, so a line feed at the end passes while one inside
// rejects it. Carriage return, U+2028 and U+0085 count as line breaks too. Spaces inside are kept,
// and the text need not look like a URL: "a b" can be saved.
INSTANTIATE_TEST_SUITE_P(
    Addresses, LinkAddressTest,
    testing::Values(AddressCase{"Empty", "", false, ""}, AddressCase{"Blanks", " \t ", false, ""},
                    AddressCase{"Plain", "https://example.org", true, "https://example.org"},
                    AddressCase{"TrimmedAround", "  https://example.org/a \n", true, "https://example.org/a"},
                    AddressCase{"SpacesInside", "a b", true, "a b"},
                    AddressCase{"LineFeedInside", "https://a\nb", false, ""},
                    AddressCase{"CarriageReturnInside", "a\rb", false, ""},
                    AddressCase{"LineSeparatorInside", "a\u2028b", false, ""},
                    AddressCase{"NextLineInside", "a\u0085b", false, ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sorvane::editor::formatting
