/*
 * Checks how query text becomes search terms and how terms become SQLite expressions. queryTerms
 * trims and splits the text into distinct terms, each with a folded key, the spelling typed and a
 * flag for short Han keys; matchExpression, likePattern and termKeys then build on such terms or
 * their text. No index is opened here.
 */
#include "workspace/search/SearchQueryTerms.h"

#include <gtest/gtest.h>

using namespace sorvane::workspace;

namespace sorvane::workspace {
// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// SearchQueryTerm.
void PrintTo(const SearchQueryTerm& term, std::ostream* out)
{
    *out << "{" << term.key << ", " << term.original << ", " << term.isShortHan << "}";
}
}  // namespace sorvane::workspace

namespace {

std::string repeat(const std::string& piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

std::vector<SearchQueryTerm> termsOf(const std::string& query)
{
    const SearchTextTokenizer tokenizer;
    auto terms = queryTerms(query, tokenizer, SearchIndexConfiguration::defaultConfiguration());
    if (!terms) {
        // Reported as a failure because the empty list returned next would otherwise satisfy the
        // Blank case.
        ADD_FAILURE() << terms.error().description();
        return {};
    }
    return *terms;
}

struct TermCase {
    const char* name;
    std::string query;
    std::vector<SearchQueryTerm> terms;
};

class SearchQueryTermsCases : public testing::TestWithParam<TermCase> {};

TEST_P(SearchQueryTermsCases, GiveDistinctTermsInOrder)
{
    EXPECT_EQ(termsOf(GetParam().query), GetParam().terms);
}

// "Test test TEST" shares the key "test", so one term remains with the first spelling, "Test". In
// "a中" the change of script splits the word, and just the Han part is flagged short.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchQueryTermsCases,
    testing::Values(
        TermCase{"Blank", " \n\t ", {}},
        TermCase{"FirstOccurrenceWins", "Test test TEST", {{"test", "Test", false}}},
        TermCase{"OneHan", "中", {{"中", "中", true}}},
        TermCase{"TwoHan", "中文", {{"中文", "中文", true}}},
        TermCase{"TraditionalFoldsFirst", "漢", {{"汉", "漢", true}}},
        TermCase{"LatinAndHanAreSeparateWords", "a中", {{"a", "a", false}, {"中", "中", true}}},
        TermCase{"Kana", "かな", {{"かな", "かな", false}}},
        TermCase{"TwoWords", "hello world", {{"hello", "hello", false}, {"world", "world", false}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST(SearchQueryTerms, ShortHanKeysAreOneOrTwoHanScalars)
{
    EXPECT_TRUE(isShortHanKey("中"));
    EXPECT_TRUE(isShortHanKey("中文"));
    EXPECT_FALSE(isShortHanKey("中文字"));
    EXPECT_FALSE(isShortHanKey("a中"));
    EXPECT_FALSE(isShortHanKey("中a"));
    EXPECT_FALSE(isShortHanKey(""));
    // A single Han ideograph, but from beyond the Basic Multilingual Plane, which does not count
    // as a short key.
    EXPECT_FALSE(isShortHanKey("\U00020000"));
}

TEST(SearchQueryTerms, LengthLimitCountsCharactersAfterTrimming)
{
    const SearchTextTokenizer tokenizer;
    const auto& configuration = SearchIndexConfiguration::defaultConfiguration();
    // "é" written decomposed is one character of two scalars.
    const std::string e = "e\u0301";
    // 512 pairs make 1024 scalars and still fit, since each pair counts as one character and the
    // outer blanks are trimmed.
    auto atLimit = queryTerms("  " + repeat(e, 512) + "\n", tokenizer, configuration);
    EXPECT_TRUE(atLimit);
    auto over = queryTerms("  " + repeat("a", 513) + " ", tokenizer, configuration);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), SearchError::queryTooLong(512, 513));
    auto overHan = queryTerms(repeat("中", 513), tokenizer, configuration);
    ASSERT_FALSE(overHan);
    EXPECT_EQ(overHan.error(), SearchError::queryTooLong(512, 513));
}

TEST(SearchQueryTerms, MatchExpressionQuotesEveryKeyAsAPrefixPhrase)
{
    EXPECT_EQ(matchExpression({}), std::nullopt);
    // In FTS5, phrases side by side must both match, and the star makes each a prefix. A quote
    // inside a key is doubled so that it cannot end the phrase.
    EXPECT_EQ(matchExpression({{"ab", "ab", false}, {"cd", "cd", false}}), "\"ab\" * \"cd\" *");
    EXPECT_EQ(matchExpression({{"a\"b", "a\"b", false}}), "\"a\"\"b\" *");
}

TEST(SearchQueryTerms, LikePatternEscapesBackslashPercentAndUnderscore)
{
    // Unescaped, % and _ would act as LIKE wildcards. SQLite has no default escape character, so
    // the statement using this pattern must name the backslash in an ESCAPE clause.
    EXPECT_EQ(likePattern("50%_off"), "%50\\%\\_off%");
    EXPECT_EQ(likePattern("a\\b"), "%a\\\\b%");
    EXPECT_EQ(likePattern(""), "%%");
    EXPECT_EQ(termKeys({{"a", "A", false}, {"b", "B", false}}), (std::vector<std::string>{"a", "b"}));
}
