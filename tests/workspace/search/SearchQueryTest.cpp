/*
 * Runs whole searches against an index filled by each test and checks which records come back, in
 * what order, and with what scores, counts and highlights. A query is split into terms that must
 * all be found; the full-text table supplies the first rows, and short Han terms add rows from a
 * substring scan. The rows are then scored, sorted and cut into a page. The tests pin candidate
 * limits, filters, tie-breaking and awkward input such as query syntax, broken UTF-8 and emoji.
 */
#include "SearchIndexTestSupport.h"

#include "workspace/search/detail/SearchKeywordQuery.h"

#include <algorithm>
#include <clocale>
#include <limits>

using namespace sorvane::workspace;
using namespace sorvane::workspace::test;

namespace {

// Kind, hash and, by default, time are the same for each record, so tests that leave the time out
// get ties on it. The hash must not be empty, or the index refuses the record.
SearchRecord record(std::string id, std::string path, std::string title, std::string body, double modified = 1000)
{
    SearchRecord r;
    r.id = std::move(id);
    r.relativePath = std::move(path);
    r.title = std::move(title);
    r.body = std::move(body);
    r.kind = SearchRecordKind::document;
    r.modifiedAt = searchTimeFromSeconds(modified);
    r.contentHash = "h";
    return r;
}

class SearchQueries : public SearchIndexFixture {
protected:
    void SetUp() override
    {
        index = openIndex();
        ASSERT_TRUE(index);
    }

    void add(std::vector<SearchRecord> records)
    {
        auto result = run(index->upsert(std::move(records)));
        // A failed ASSERT leaves just this helper, not the calling test, which goes on with
        // whatever the index holds.
        ASSERT_TRUE(result) << result.error().description();
    }

    // A failed search is reported and turned into an empty response, so tests that expect an error
    // call index->search themselves.
    SearchResponse query(std::string text, std::optional<SearchFilter> filter = std::nullopt,
                         SearchSort sort = SearchSort::relevance, std::int64_t limit = 50, std::int64_t offset = 0)
    {
        auto response = run(index->search(std::move(text), std::move(filter), sort, limit, offset));
        if (!response) {
            ADD_FAILURE() << response.error().description();
            return {};
        }
        return *response;
    }

    static std::vector<std::string> ids(const SearchResponse& response)
    {
        std::vector<std::string> out;
        for (const auto& hit : response.hits) out.push_back(hit.recordID);
        return out;
    }

    std::unique_ptr<SearchIndexActor> index;
};

}  // namespace

TEST_F(SearchQueries, BlankQueriesGiveAnEmptyResponseAndLongOnesFail)
{
    add({record("a", "a.md", "alpha", "")});
    const auto blank = query("  \n ");
    EXPECT_TRUE(blank.hits.empty());
    EXPECT_TRUE(blank.terms.empty());
    EXPECT_EQ(blank.evaluatedCandidates, 0);
    // Punctuation alone yields no terms, so it is answered like a blank query and is not an error.
    EXPECT_EQ(query(" ,.; ").terms, std::vector<std::string>{});

    auto tooLong = run(index->search(std::string(513, 'q'), std::nullopt, SearchSort::relevance, 10, 0));
    ASSERT_FALSE(tooLong);
    EXPECT_EQ(tooLong.error(), SearchError::queryTooLong(512, 513));
}

TEST_F(SearchQueries, ATitleHitRanksAboveBodyHits)
{
    // Four body hits score 19.0 and stay below the single title hit at 34.0, so repetition in the
    // body does not outweigh the title here.
    add({record("body", "b.md", "Other", "zebra zebra zebra and zebra again"),
         record("title", "t.md", "Zebra", "a long body about something else entirely, with many more words in it")});
    const auto response = query("zebra");
    EXPECT_EQ(ids(response), (std::vector<std::string>{"title", "body"}));
    EXPECT_EQ(response.terms, std::vector<std::string>{"zebra"});
    EXPECT_DOUBLE_EQ(response.hits[0].score, 34.0);
    EXPECT_DOUBLE_EQ(response.hits[1].score, 19.0);
    EXPECT_EQ(response.hits[1].fieldHitCounts.at(SearchField::body), 4);
    EXPECT_EQ(response.hits[1].matchedFields, std::set<SearchField>{SearchField::body});
    EXPECT_EQ(detail::bm25WeightList(index->configuration()), "24.00, 12.00, 6.00, 3.00");
}

TEST_F(SearchQueries, RankingIsTheSameUnderAGermanLocale)
{
    add({record("body", "b.md", "Other", "zebra zebra zebra"), record("title", "t.md", "Zebra", "other words here")});
    // Copied into a string because a later setlocale call may overwrite the buffer behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not generated";
    // With a decimal comma the list would read "24,00, 12,00, ...", and SQL would take each weight
    // as two arguments, shifting the weights onto the wrong columns.
    const auto weights = detail::bm25WeightList(index->configuration());
    const auto response = query("zebra");
    // The locale belongs to the whole process, so it is put back before the checks and before
    // other tests run.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(weights, "24.00, 12.00, 6.00, 3.00");
    EXPECT_EQ(ids(response), (std::vector<std::string>{"title", "body"}));
}

TEST_F(SearchQueries, PagesAreClampedAndCounted)
{
    std::vector<SearchRecord> records;
    for (int i = 0; i < 250; ++i) records.push_back(record("r" + std::to_string(i), "p" + std::to_string(i) + ".md", "t", "common word"));
    add(std::move(records));

    struct Case { std::int64_t limit, offset; std::size_t hits; bool hasMore; };
    // Limits are clamped to 1 through 200 and negative offsets to 0: limit 0 gives one hit, 500
    // gives 200. An offset of 200 leaves 50 of the 250 rows and nothing after them. The largest
    // offset must give an empty page, so adding the limit to it must not wrap around.
    for (const auto& c : {Case{0, 0, 1, true}, Case{-5, 0, 1, true}, Case{500, 0, 200, true}, Case{200, -3, 200, true},
                          Case{200, 200, 50, false}, Case{10, 250, 0, false}, Case{10, 999, 0, false},
                          Case{10, std::numeric_limits<std::int64_t>::max(), 0, false},
                          Case{std::numeric_limits<std::int64_t>::max(), 0, 200, true}}) {
        const auto response = query("common", std::nullopt, SearchSort::relevance, c.limit, c.offset);
        EXPECT_EQ(response.hits.size(), c.hits) << c.limit << "/" << c.offset;
        EXPECT_EQ(response.hasMore, c.hasMore) << c.limit << "/" << c.offset;
        EXPECT_EQ(response.totalMatched, 250);
        EXPECT_FALSE(response.isTotalMatchedApproximate);
    }
}

TEST_F(SearchQueries, ReachingTheCandidateLimitMakesTheCountApproximate)
{
    SearchIndexConfiguration small;
    small.maxFTSCandidates = 5;
    // Destroys the first actor before the next one opens; plain assignment would have both alive
    // at once, as the new one is built first.
    index.reset();
    index = openIndex("library-one", small);
    std::vector<SearchRecord> records;
    for (int i = 0; i < 8; ++i) records.push_back(record("r" + std::to_string(i), "p" + std::to_string(i) + ".md", "t", "word"));
    add(std::move(records));
    // Eight records match but candidates stop at 5, so the total is 5 and marked approximate.
    // hasMore is true although this page already holds the five counted rows.
    const auto response = query("word", std::nullopt, SearchSort::relevance, 5, 0);
    EXPECT_EQ(response.totalMatched, 5);
    EXPECT_TRUE(response.isTotalMatchedApproximate);
    EXPECT_TRUE(response.hasMore);
}

TEST_F(SearchQueries, ShortHanTermsAddScanRowsAfterTheFullTextRows)
{
    // In "fts" a word begins with 议, which the full-text prefix search finds. In "scan" 议 sits
    // inside 会议室, out of reach of a prefix. The record "none" has 议 as well but lacks budget, and
    // both terms are required.
    add({record("fts", "fts.md", "议会", "budget 议会 notes", 2000),
         record("scan", "scan.md", "会议室", "我们在会议室开会 budget", 3000),
         record("none", "none.md", "会议室", "没有", 4000)});
    const auto response = query("议 budget");
    // The scan row comes second although it is newer, 3000 against 2000.
    EXPECT_EQ(ids(response), (std::vector<std::string>{"fts", "scan"}));
    EXPECT_TRUE(response.usedSubstringFallback);
    EXPECT_EQ(response.terms, (std::vector<std::string>{"议", "budget"}));
    const auto& scanned = response.hits[1];
    EXPECT_GT(scanned.score, 0);
    ASSERT_TRUE(scanned.snippet);
    EXPECT_EQ(scanned.snippet->text, "我们在会议室开会 budget");
    // Ranges are start and length within the snippet: 议 is at position 4, behind 我们在会, and budget
    // starts at 9 with six letters.
    EXPECT_EQ(scanned.snippet->highlightRanges, (std::vector<SearchHighlightRange>{{4, 1}, {9, 6}}));

    const auto latin = query("budget");
    EXPECT_FALSE(latin.usedSubstringFallback);
    EXPECT_EQ(latin.hits.size(), 2u);
}

TEST_F(SearchQueries, TheScanMatchesSegmentTextsButNotTheirJSON)
{
    auto media = record("media", "clip.mp4", "clip", "会议 notes");
    media.segments = std::vector<SearchRecordSegment>{{"frame 会议室", 2.0}, {"caption", std::nullopt}};
    add({media, record("plain", "plain.md", "plain", "会议 only")});

    // Only the scan finds 议 inside 会议室; the other term's text is written
    // escaped in the stored JSON (a quote, a backslash) or not at all.
    auto quoted = record("quoted", "q.mp4", "q", "会议室");
    quoted.segments = std::vector<SearchRecordSegment>{{"צה\"ל 会议室", 1.0}, {"path C:\\x\\y", 2.0}};
    add({quoted});

    // Expected ids are listed alphabetically, since the hits are sorted before the comparison;
    // order is not under test here.
    struct Case { const char* query; std::vector<std::string> ids; };
    // The words text and startSecond and the number 1.0 occur in the stored JSON as key names or
    // as a time, not as segment text, so they must find nothing. A lone quote gives no term, which
    // leaves 议 to match all three records.
    for (const auto& c : {Case{"议 text", {}}, Case{"议 startSecond", {}}, Case{"议 frame", {"media"}},
                          Case{"议 caption", {"media"}}, Case{"议", {"media", "plain", "quoted"}},
                          Case{"议 צה\"ל", {"quoted"}}, Case{"议 path", {"quoted"}}, Case{"议 1.0", {}},
                          Case{"议 \"", {"media", "plain", "quoted"}}}) {
        const auto response = query(c.query);
        auto found = ids(response);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.ids) << c.query;
    }
}

TEST_F(SearchQueries, ScanRowsBeyondTheCandidateLimitAreLeftOut)
{
    SearchIndexConfiguration small;
    // This caps full-text and scan rows together: three full-text rows leave room for one scan
    // row, r3, and r4 to r9 are dropped.
    small.maxScoredCandidates = 4;
    index.reset();
    index = openIndex("library-one", small);
    // Rows 0-2 hold a token beginning with 议 (full-text rows); rows 3-9 hold
    // 议 only inside 会议室, so only the scan finds them, in row order.
    std::vector<SearchRecord> records;
    for (int i = 0; i < 10; ++i)
        records.push_back(record("r" + std::to_string(i), "p" + std::to_string(i) + ".md", "t",
                                 i < 3 ? "议会 budget" : "会议室 budget", 1000 + i));
    add(std::move(records));

    const auto response = query("议 budget", std::nullopt, SearchSort::oldest);
    EXPECT_EQ(response.totalMatched, 4);
    EXPECT_EQ(response.evaluatedCandidates, 4);
    EXPECT_TRUE(response.isTotalMatchedApproximate);
    EXPECT_TRUE(response.usedSubstringFallback);
    EXPECT_EQ(ids(response), (std::vector<std::string>{"r0", "r1", "r2", "r3"}));
    // The default page of 50 takes all four kept rows, so hasMore is false even though the total
    // is approximate.
    EXPECT_FALSE(response.hasMore);
}

TEST_F(SearchQueries, PagesThroughEqualRanksFollowTheFullOrder)
{
    // Two rank groups: a title hit ranks above body-only hits; within each
    // group the newer record comes first.
    std::vector<SearchRecord> records;
    for (int i = 0; i < 6; ++i)
        records.push_back(record("r" + std::to_string(i), "p" + std::to_string(i) + ".md", i < 2 ? "word" : "other",
                                 "word", 1000 + i));
    add(std::move(records));
    const std::vector<std::string> order{"r1", "r0", "r5", "r4", "r3", "r2"};
    EXPECT_EQ(ids(query("word")), order);
    // Each one-hit page is a separate search, so the order must be complete and repeatable;
    // otherwise a reader paging through would see some hits twice and miss others.
    for (std::int64_t offset = 0; offset < 6; ++offset) {
        const auto page = query("word", std::nullopt, SearchSort::relevance, 1, offset);
        EXPECT_EQ(ids(page), (std::vector<std::string>{order[static_cast<std::size_t>(offset)]})) << offset;
    }
}

TEST_F(SearchQueries, TiesFallBackToNaturalPathOrder)
{
    // Score and time are equal, so the path decides. It is compared without regard to case and
    // with digits read as numbers, giving A1, a2, a10; byte order would put a10 before a2.
    add({record("ten", "a10.md", "same", "word"), record("two", "a2.md", "same", "word"),
         record("one", "A1.md", "same", "word")});
    EXPECT_EQ(ids(query("word")), (std::vector<std::string>{"one", "two", "ten"}));
    EXPECT_EQ(ids(query("word", std::nullopt, SearchSort::path)), (std::vector<std::string>{"one", "two", "ten"}));
}

TEST_F(SearchQueries, SortsByDateAndTitle)
{
    add({record("old", "o.md", "Beta", "word", 100), record("new", "n.md", "alpha", "word", 300),
         record("mid", "m.md", "Gamma 10", "word", 200), record("mid2", "m2.md", "Gamma 9", "word", 200)});
    // "mid" and "mid2" share the time 200 and keep the same order in both directions, so reversing
    // the dates does not reverse the tie-break.
    EXPECT_EQ(ids(query("word", std::nullopt, SearchSort::mostRecent)), (std::vector<std::string>{"new", "mid", "mid2", "old"}));
    EXPECT_EQ(ids(query("word", std::nullopt, SearchSort::oldest)), (std::vector<std::string>{"old", "mid", "mid2", "new"}));
    // Titles ignore case and read digits as numbers: alpha comes before Beta, and Gamma 9 before
    // Gamma 10.
    EXPECT_EQ(ids(query("word", std::nullopt, SearchSort::title)), (std::vector<std::string>{"new", "old", "mid2", "mid"}));
}

TEST_F(SearchQueries, FiltersRestrictByKindFolderAndTime)
{
    auto image = record("img", "a_b/pic.png", "pic", "word", 500);
    image.kind = SearchRecordKind::image;
    // The paths probe the folder match: "a_b" is the folder name itself, "axb" would match if the
    // underscore were a LIKE wildcard, and "a_bc" shares the prefix without a slash after it.
    add({record("exact", "a_b", "x", "word", 100), image, record("lookalike", "axb/y.md", "y", "word", 100),
         record("deeper", "a_b/c/z.md", "z", "word", 900), record("prefixed", "a_bc/w.md", "w", "word", 100)});

    const auto folder = [](std::string prefix) { return SearchFilter{std::nullopt, std::move(prefix), std::nullopt, std::nullopt}; };
    auto sorted = [&](SearchResponse response) {
        auto out = ids(response);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(sorted(query("word", folder(" a_b\n"))), (std::vector<std::string>{"deeper", "exact", "img"}));
    // A blank folder or an empty set of kinds means no restriction, not an empty result.
    EXPECT_EQ(sorted(query("word", folder("  "))).size(), 5u);
    EXPECT_EQ(sorted(query("word", SearchFilter{std::set<SearchRecordKind>{}, std::nullopt, std::nullopt, std::nullopt})).size(), 5u);
    EXPECT_EQ(sorted(query("word", SearchFilter{std::set<SearchRecordKind>{SearchRecordKind::image, SearchRecordKind::video},
                                                std::nullopt, std::nullopt, std::nullopt})),
              (std::vector<std::string>{"img"}));
    // Both time bounds are inclusive: the records at exactly 500 and 900 are found.
    EXPECT_EQ(sorted(query("word", SearchFilter{std::nullopt, std::nullopt, searchTimeFromSeconds(500), searchTimeFromSeconds(900)})),
              (std::vector<std::string>{"deeper", "img"}));
    // Filters also restrict the scan. Folder names differing only in case
    // are different folders.
    add({record("han", "a_b/h.md", "h", "文中"), record("upper", "A_B/u.md", "u", "word 文中")});
    EXPECT_EQ(sorted(query("中", folder("axb"))), std::vector<std::string>{});
    EXPECT_EQ(sorted(query("中", folder("a_b"))), (std::vector<std::string>{"han"}));
    EXPECT_EQ(sorted(query("word", folder("a_b"))), (std::vector<std::string>{"deeper", "exact", "img"}));
    EXPECT_EQ(sorted(query("word", folder("A_B"))), std::vector<std::string>{"upper"});
    // A bound value ends at a NUL; the cut prefix must not widen the folder.
    for (const auto& id : sorted(query("word", folder(std::string("a_b\0/x", 6)))))
        EXPECT_TRUE(id == "exact") << id;
}

TEST_F(SearchQueries, SegmentMatchesGiveTheirSecond)
{
    auto video = record("v", "clip.mp4", "clip", "");
    video.kind = SearchRecordKind::video;
    // The body is empty, so the word can come only from the segments. Both hits lie in the second
    // one, which supplies the time 12.25, and they are counted under the body field.
    video.segments = std::vector<SearchRecordSegment>{{"opening titles", 0.5}, {"a red balloon 😀 balloon", 12.25}};
    add({video});
    const auto response = query("balloon");
    ASSERT_EQ(response.hits.size(), 1u);
    const auto& hit = response.hits[0];
    EXPECT_EQ(hit.kind, SearchRecordKind::video);
    EXPECT_EQ(hit.videoSecond, 12.25);
    EXPECT_EQ(hit.fieldHitCounts.at(SearchField::body), 2);
    ASSERT_TRUE(hit.snippet);
    // Positions count from the start of the matching segment, not of the joined text. The emoji
    // takes two units, as in UTF-16, so the second balloon starts at 17 and not 16.
    EXPECT_EQ(hit.snippet->highlightRanges, (std::vector<SearchHighlightRange>{{6, 7}, {17, 7}}));
}

TEST_F(SearchQueries, RowsTheScorerCannotConfirmComeBackUnscored)
{
    // The full-text table folds diacritics; the scorer compares exact keys.
    add({record("cafe", "c.md", "Café", "")});
    const auto response = query("cafe");
    ASSERT_EQ(response.hits.size(), 1u);
    // The row found by the full-text table is kept with score 0 instead of being dropped.
    EXPECT_EQ(response.hits[0].score, 0);
    EXPECT_EQ(response.hits[0].snippet, std::nullopt);
    EXPECT_TRUE(response.hits[0].matchedTerms.empty());
}

TEST_F(SearchQueries, QueriesWithSyntaxCharactersFindTheirWords)
{
    add({record("cpp", "c.md", "C++ notes", "say \"hello\" to NEAR AND OR NOT friends"),
         record("dont", "d.md", "d", "don't panic about 3.14 or key:value"),
         record("han", "h.md", "h", "中文 笔记 測試"),
         record("emoji", "e.md", "e", "party 🎉 time"),
         record("bad", "b.md", "b", std::string("broken \xff\xfe bytes"))});
    struct Case { std::string query; std::vector<std::string> ids; };
    // Many of these would be operators or errors if handed to FTS5 as typed. As a column filter,
    // {title}:notes would find "cpp" by its title; taken as the words title and notes it finds
    // nothing. Signs that give no word fall away, so "中 %" searches for 中 alone, and "bytes \xff"
    // for bytes.
    const Case cases[] = {
        {"\"", {}}, {"\"hello", {"cpp"}}, {"hello\"", {"cpp"}}, {"c++", {"cpp"}}, {"NEAR", {"cpp"}},
        {"AND", {"cpp"}}, {"OR hello", {"cpp"}}, {"*", {}}, {"^hello", {"cpp"}}, {"hello:", {"cpp"}},
        {"-hello", {"cpp"}}, {"(hello", {"cpp"}}, {"NEAR(hello)", {"cpp"}}, {"{title}:notes", {}},
        {"don't", {"dont"}}, {"3.14", {"dont"}}, {"key:value", {"dont"}}, {"body:panic", {}}, {"\xff\xfe", {}},
        {"bytes \xff", {"bad"}}, {"笔记", {"han"}}, {"测试", {"han"}}, {"🎉", {"emoji"}}, {"party🎉", {"emoji"}}, {"a\"b", {}},
        {"'", {}}, {"\\", {}}, {"%", {}}, {"_", {}}, {"中 '", {"han"}}, {"中 %", {"han"}},
    };
    for (const auto& c : cases) {
        auto response = run(index->search(c.query, std::nullopt, SearchSort::relevance, 50, 0));
        // A query that broke the full-text syntax would show up here as a failed search, so the
        // message names the query.
        ASSERT_TRUE(response) << c.query << ": " << response.error().description();
        auto found = ids(*response);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.ids) << c.query;
    }
}

TEST_F(SearchQueries, LoneEmojiFindTheNotesHoldingThem)
{
    const std::string scotland = "🏴\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F";
    // Differs from the Scottish flag only in the invisible tag characters after the black flag. It
    // must find nothing, so the whole sequence has to be compared and not just its visible base.
    const std::string england = "🏴\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F";
    add({record("smile", "s.md", "Smile", "a good day 😀"),
         record("thumb", "t.md", "t", "approved👍🏽 by all"),
         record("coder", "c.md", "c", "the 👩\u200D💻 at work"),
         record("flags", "f.md", "f", "trip 🇫🇷 then 🇩🇪"),
         record("italy", "i.md", "i", "🇮🇹"),
         record("hash", "h.md", "h", "press #\uFE0F\u20E3 then 1\uFE0F\u20E3"),
         record("star", "st.md", "st", "press *\uFE0F\u20E3"),
         record("scots", "sc.md", "sc", "highlands " + scotland),
         record("heart", "he.md", "❤\uFE0F", "love"),
         record("plain", "p.md", "Plain", "emoji words and 10 things")});
    struct Case { std::string query; std::vector<std::string> ids; };
    // A query joining a word and an emoji needs both: "good😀" finds "smile", while "emoji😀" finds
    // nothing because no note has the two together. The plain words "emoji" and "10" must not
    // reach notes that merely hold emoji or keycaps, and a bare # is not the keycap built on it.
    const Case cases[] = {
        {"😀", {"smile"}}, {" 😀 ", {"smile"}}, {"👍🏽", {"thumb"}}, {"👩\u200D💻", {"coder"}}, {"🇫🇷", {"flags"}},
        {"🇩🇪", {"flags"}}, {"🇮🇹", {"italy"}}, {"#\uFE0F\u20E3", {"hash"}}, {"*\uFE0F\u20E3", {"star"}},
        {"1\uFE0F\u20E3", {"hash"}}, {scotland, {"scots"}}, {england, {}}, {"❤\uFE0F", {"heart"}},
        {"😀 day", {"smile"}}, {"😀 🇫🇷", {}}, {"emoji😀", {}}, {"good😀", {"smile"}},
        // What words find stays as it was.
        {"emoji", {"plain"}}, {"10", {"plain"}}, {"#", {}}, {"*", {}}, {"trip", {"flags"}},
    };
    for (const auto& c : cases) {
        const auto response = query(c.query);
        auto found = ids(response);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.ids) << c.query;
        for (const auto& hit : response.hits) {
            // A positive score and a full set of matched terms show that the scorer recognised
            // each emoji too, not just the full-text table.
            EXPECT_GT(hit.score, 0) << c.query << " in " << hit.recordID;
            EXPECT_EQ(hit.matchedTerms.size(), response.terms.size()) << c.query << " in " << hit.recordID;
        }
    }
}

TEST_F(SearchQueries, ShortCJKAndMixedQueriesKeepTheirHitsAndOrder)
{
    // Each query's hits in order, with each hit's score and highlights, so
    // that the query plan and the scorer can be made faster without moving
    // a single hit. Rows only the substring scan finds (科学, 大学 for 学)
    // follow the full-text rows; the Traditional 學 folds to 学.
    add({record("study", "学习/笔记.md", "学习笔记", "今天学习了数学，学习很有意思。学学学", 1000),
         record("college", "大学.md", "大学生活", "我在大学读书 notes about 大学", 2000),
         record("science", "science.md", "科学", "科学与技术 science notes 文学", 3000),
         record("kana", "kana.md", "日本語", "これはテストのノートです カタカナ notes", 4000),
         record("hangul", "hangul.md", "한국어", "한국어 공부 노트 notes 한글", 5000),
         record("latin", "latin.md", "Notes", "plain latin notes only", 6000),
         record("traditional", "trad.md", "學校", "舊的學校 notes", 7000)});
    struct Hit {
        std::string id;
        double score;
        std::vector<SearchHighlightRange> highlights;
    };
    struct Case {
        std::string query;
        std::vector<Hit> hits;
    };
    // Hits are not sorted by the score shown: for 学, "traditional" at 28.9 precedes "study" at
    // 44.2. A full-text match highlights the whole word, as {2, 2} for 学习, and a substring match
    // just the character, as {6, 1} inside 数学. Typed as 學, the query keeps the full-text rows but
    // gets neither the scan rows nor that {6, 1} highlight.
    const Case cases[] = {
        {"学", {{"traditional", 28.9, {{2, 2}}}, {"study", 44.2, {{2, 2}, {6, 1}, {8, 2}, {15, 3}}},
                {"science", 25.0, {{1, 1}, {21, 1}}}, {"college", 31.0, {{3, 1}, {20, 1}}}}},
        {"大学", {{"college", 52.0, {{2, 2}, {19, 2}}}}},
        {"学 notes", {{"traditional", 42.8, {{2, 2}, {5, 5}}}, {"science", 41.0, {{1, 1}, {14, 5}, {21, 1}}},
                      {"college", 47.0, {{3, 1}, {7, 5}, {20, 1}}}}},
        {"學", {{"traditional", 28.9, {{2, 2}}}, {"study", 44.2, {{2, 2}, {8, 2}, {15, 3}}}}},
        {"の", {{"kana", 13.0, {{6, 1}}}}},
        {"ノート", {{"kana", 13.0, {{7, 3}}}}},
        {"한", {{"hangul", 31.0, {{0, 3}, {16, 2}}}}},
        {"한국", {{"hangul", 28.9, {{0, 3}}}}},
        {"note", {{"latin", 28.9, {{12, 5}}}, {"traditional", 12.1, {{5, 5}}}, {"hangul", 12.1, {{10, 5}}},
                  {"science", 12.1, {{14, 5}}}, {"college", 12.1, {{7, 5}}}, {"kana", 12.1, {{18, 5}}}}},
        {"学 한", {}},
    };
    for (const auto& c : cases) {
        const auto response = query(c.query);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the
        // expected size.
        ASSERT_EQ(response.hits.size(), c.hits.size()) << c.query;
        for (std::size_t i = 0; i < c.hits.size(); ++i) {
            const auto& hit = response.hits[i];
            EXPECT_EQ(hit.recordID, c.hits[i].id) << c.query << " #" << i;
            // Scores such as 28.9 have no exact binary form, so a tiny tolerance is allowed.
            EXPECT_NEAR(hit.score, c.hits[i].score, 1e-9) << c.query << " #" << i;
            ASSERT_TRUE(hit.snippet) << c.query << " #" << i;
            EXPECT_EQ(hit.snippet->highlightRanges, c.hits[i].highlights) << c.query << " #" << i;
        }
    }
}
