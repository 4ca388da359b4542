/*
 * Checks keyword scoring, hit finding and snippet cutting as pure functions, with no index or
 * database behind them. Queries go through the same term builder and shared tokenizer as the
 * records, so both sides use the same keys. A scored match carries its hits onward: the last test
 * hands it to the snippet chooser and even edits it between calls to force the next fallback. Two
 * tables drive the parameterized suites, one of expected scores and one of expected snippets,
 * where an empty optional means that no result is expected.
 */
#include "workspace/search/SearchScorer.h"
#include "workspace/search/SearchSnippetBuilder.h"
#include "workspace/search/CaselessSearch.h"
#include "workspace/search/detail/SearchText.h"

#include <gtest/gtest.h>

using namespace sorvane::workspace;

namespace {

const SearchTextTokenizer& tokenizer()
{
    static const SearchTextTokenizer shared;
    return shared;
}

// Dereferences the result unchecked, so a query used here must be one that queryTerms accepts.
// Blanks are accepted too: the NoTerms case passes three spaces and expects only that scoring
// finds no match.
std::vector<SearchQueryTerm> terms(const std::string& query)
{
    return *queryTerms(query, tokenizer(), SearchIndexConfiguration::defaultConfiguration());
}

SearchStoredRecord stored(std::string title, std::string path, std::string summary, std::string body,
                          std::vector<SearchRecordSegment> segments = {})
{
    SearchStoredRecord result;
    result.rowid = 1;
    // SearchRecord takes path, title, body, summary in that order, while the parameters here come
    // as title, path, summary, body. All but the path are plain strings side by side, so a swap
    // would compile and move text to another field weight.
    result.record = SearchRecord{"r", std::move(path), std::move(title), std::move(body), std::move(summary),
                                 SearchRecordKind::document, {}, "h", std::nullopt};
    result.segments = std::move(segments);
    return result;
}

struct ScoreCase {
    const char* name;
    std::string query;
    SearchStoredRecord record;
    std::optional<double> score;
};

class SearchScores : public testing::TestWithParam<ScoreCase> {};

TEST_P(SearchScores, FollowTheWeightsCapsAndMultipliers)
{
    const auto match = scoreRecord(GetParam().record, terms(GetParam().query), tokenizer(),
                                   SearchIndexConfiguration::defaultConfiguration(), false);
    if (!GetParam().score) {
        EXPECT_FALSE(match);
        return;
    }
    ASSERT_TRUE(match);
    EXPECT_DOUBLE_EQ(match->score, *GetParam().score);
}

// The totals fit 10 points for each matched term plus 24 per title hit, 6 per summary hit and 3
// per body hit, with at most three hits counted in a field. "The plan" with five body hits gives
// 10 + 24 + 3 * 3 = 43, and five title hits give 10 + 3 * 24 = 82. Segments count as body, so two
// body and two segment hits still give 10 + 9 = 19. With two terms the fixed part is 20, hence 20
// + 24 + 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchScores,
    testing::Values(
        ScoreCase{"TitleOnceBodyFiveTimes", "plan", stored("The plan", "x.md", "", "plan plan plan plan plan"), 43.0},
        ScoreCase{"PrefixOfOnePathToken", "rep", stored("", "reports/x.md", "", ""), 18.4},
        ScoreCase{"FiveTitleHitsCountThree", "go", stored("go go go go go", "x.md", "", ""), 82.0},
        ScoreCase{"ExactAndPrefixCountTwoAtExactWeight", "note", stored("note notes", "x.md", "", ""), 58.0},
        ScoreCase{"BodyAndSegmentsShareOneCap", "cat",
                  stored("", "x.md", "", "cat cat", {{"cat", 1.0}, {"cat", 2.0}}), 19.0},
        ScoreCase{"SummaryUsesItsWeight", "idea", stored("", "x.md", "one idea", ""), 16.0},
        ScoreCase{"EveryTermMustMatch", "alpha beta", stored("alpha", "x.md", "", ""), std::nullopt},
        ScoreCase{"TermsMayMatchInDifferentFields", "alpha beta", stored("alpha", "x.md", "", "beta"), 20 + 24 + 3},
        ScoreCase{"NoTerms", "   ", stored("alpha", "x.md", "", ""), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<std::pair<std::string, SearchMatchQuality>> hitShapes(const std::vector<SearchTermHit>& hits,
                                                                  const std::string& text)
{
    // Hit ranges are UTF-16 offsets, so the text is converted first and each range is cut from
    // that form; cutting the UTF-8 bytes at these offsets would split Han characters.
    const auto unicode = detail::toUnicode(text);
    std::vector<std::pair<std::string, SearchMatchQuality>> out;
    for (const auto& hit : hits) out.emplace_back(detail::toUtf8(unicode, hit.range.begin, hit.range.end), hit.quality);
    return out;
}

}  // namespace

TEST(SearchTermHits, ShortHanTermsAlsoMatchInsideWords)
{
    using Q = SearchMatchQuality;
    const auto han = terms("中");
    ASSERT_TRUE(han.front().isShortHan);
    // Its own prefix hit covers the occurrence: no second, substring hit.
    EXPECT_EQ(hitShapes(termHits("中文", han, tokenizer(), true), "中文"),
              (std::vector<std::pair<std::string, Q>>{{"中文", Q::prefix}}));
    EXPECT_EQ(hitShapes(termHits("文中", han, tokenizer(), true), "文中"),
              (std::vector<std::pair<std::string, Q>>{{"中", Q::substring}}));
    // The last argument switches the search inside words. Without it only token prefixes count,
    // and the single token here starts with the other character.
    EXPECT_TRUE(termHits("文中", han, tokenizer(), false).empty());
    // Token hits first, then the occurrences that no token hit of the term
    // holds, each in text order.
    EXPECT_EQ(hitShapes(termHits("文中 中文 中 文中", han, tokenizer(), true), "文中 中文 中 文中"),
              (std::vector<std::pair<std::string, Q>>{
                  {"中文", Q::prefix}, {"中", Q::exact}, {"中", Q::substring}, {"中", Q::substring}}));
    const SearchQueryTerm abc{"abc", "ABC", false};
    EXPECT_EQ(hitShapes(termHits("xabcx", {abc}, tokenizer(), true), "xabcx"),
              (std::vector<std::pair<std::string, Q>>{{"abc", Q::substring}}));
    // A key that would end inside a character is no prefix.
    EXPECT_TRUE(termHits("e\u0301cole", terms("e"), tokenizer(), false).empty());
}

TEST(SearchTermHits, CaselessSearchFoldsCaseAndCanonicalForms)
{
    using Range = SearchTextTokenizer::Range;
    const auto find = [](const std::string& text, const std::string& needle) {
        return caselessOccurrences(detail::toUnicode(text), detail::toUnicode(needle));
    };
    // The search resumes at the end of a match, so the occurrence starting at 1 is not reported.
    EXPECT_EQ(find("aaaa", "aa"), (std::vector<Range>{{0, 2}, {2, 4}}));
    // Folding turns ß into ss, so seven folded letters match, but the range is mapped back to the
    // six units of the original text. In the next case the combining accent is a unit of its own,
    // which makes the range five long.
    EXPECT_EQ(find("Straße", "STRASSE"), (std::vector<Range>{{0, 6}}));
    EXPECT_EQ(find("cafe\u0301", "café"), (std::vector<Range>{{0, 5}}));
    EXPECT_EQ(find("café", "cafe"), std::vector<Range>{});  // not diacritic-insensitive
    EXPECT_EQ(find("x😀ab", "AB"), (std::vector<Range>{{3, 5}}));
}

namespace {

SearchTermHit hitAt(std::int32_t begin, std::int32_t end, SearchMatchQuality quality = SearchMatchQuality::exact)
{
    // The key "k" occurs in none of the snippet texts, so the expected snippets depend on the
    // ranges alone.
    return SearchTermHit{"k", quality, {begin, end}};
}

struct SnippetCase {
    const char* name;
    std::string text;
    std::vector<SearchTermHit> hits;
    std::optional<SearchSnippet> snippet;
};

class SearchSnippets : public testing::TestWithParam<SnippetCase> {};

TEST_P(SearchSnippets, CutTheWindowAndClampHighlights)
{
    EXPECT_EQ(makeSnippet(GetParam().text, GetParam().hits, SearchField::body,
                          SearchIndexConfiguration::defaultConfiguration()),
              GetParam().snippet);
}

std::string letters(std::size_t count) { return std::string(count, 'x'); }

// The window starts up to 32 characters before the first hit and ends up to 96 after that hit's
// start. A hit at 100 in 123 characters drops the first 68 and moves the highlight to 32; a hit at
// 0 ends the window at 96, so the hit 94 to 100 is clamped to length 2 and the one at 120 is left
// out. Highlights are start and length in UTF-16 units of the snippet, not begin and end as in the
// hits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchSnippets,
    testing::Values(
        SnippetCase{"EmptyText", "", {hitAt(0, 1)}, std::nullopt},
        SnippetCase{"NoHits", "abc", {}, std::nullopt},
        SnippetCase{"AnchorNearTheStart", letters(10) + "hit" + letters(200), {hitAt(10, 13)},
                    SearchSnippet{letters(10) + "hit" + letters(93), SearchField::body, {{10, 3}}, false, true}},
        SnippetCase{"AnchorFarIn", letters(100) + "hit" + letters(20), {hitAt(100, 103)},
                    SearchSnippet{letters(32) + "hit" + letters(20), SearchField::body, {{32, 3}}, true, false}},
        SnippetCase{"HitBeyondTheWindowAndOneStraddlingItsEnd", "hit" + letters(200),
                    {hitAt(0, 3), hitAt(94, 100), hitAt(120, 123)},
                    SearchSnippet{"hit" + letters(93), SearchField::body, {{0, 3}, {94, 2}}, false, true}},
        SnippetCase{"OverlappingAndTouchingHitsMerge", "abcdef and more",
                    {hitAt(0, 3), hitAt(0, 3, SearchMatchQuality::substring), hitAt(3, 6)},
                    SearchSnippet{"abcdef and more", SearchField::body, {{0, 6}}, false, false}},
        SnippetCase{"EmojiBeforeAHitMovesItByTwo", "😀 hit", {hitAt(3, 6)},
                    SearchSnippet{"😀 hit", SearchField::body, {{3, 3}}, false, false}},
        SnippetCase{"WindowCountsCharactersNotUnits", std::string("😀") + letters(40) + "hit", {hitAt(42, 45)},
                    SearchSnippet{letters(32) + "hit", SearchField::body, {{32, 3}}, true, false}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST(SearchSnippetChoice, BodyThenFirstSegmentThenSummary)
{
    const auto& configuration = SearchIndexConfiguration::defaultConfiguration();
    auto record = stored("", "x.md", "summary with tiger", "", {{"no", 1.0}, {"a tiger here", 7.5}});
    auto match = scoreRecord(record, terms("tiger"), tokenizer(), configuration, false);
    ASSERT_TRUE(match);
    // The body is empty, so the second segment supplies the text. It is reported under the body
    // field, and its start, 7.5, becomes the video second.
    auto [snippet, second] = snippetAndVideoSecond(*match, configuration);
    ASSERT_TRUE(snippet);
    EXPECT_EQ(snippet->text, "a tiger here");
    EXPECT_EQ(snippet->field, SearchField::body);
    EXPECT_EQ(second, 7.5);

    // A segment hit pointing past the stored segments falls through to the summary.
    match->segmentHits.front().segmentIndex = 9;
    std::tie(snippet, second) = snippetAndVideoSecond(*match, configuration);
    ASSERT_TRUE(snippet);
    EXPECT_EQ(snippet->field, SearchField::summary);
    EXPECT_EQ(second, std::nullopt);

    // The segment still contains the word, but a hit in the body itself wins, and then there is no
    // video second to report.
    record.record.body = "tiger in the body";
    match = scoreRecord(record, terms("tiger"), tokenizer(), configuration, false);
    std::tie(snippet, second) = snippetAndVideoSecond(*match, configuration);
    EXPECT_EQ(snippet->text, "tiger in the body");
    EXPECT_EQ(second, std::nullopt);

    auto titleOnly = scoreRecord(stored("tiger", "x.md", "", ""), terms("tiger"), tokenizer(), configuration, false);
    EXPECT_EQ(snippetAndVideoSecond(*titleOnly, configuration).first, std::nullopt);
}
