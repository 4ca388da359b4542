/*
 * Checks how a typed query is matched against file paths, scored, ranked and turned into highlight
 * ranges. The query is prepared first, a candidate holds its prepared name and path, and a slash
 * in the query moves matching from the name to the whole relative path. Score cases pin exact
 * numbers and ranking cases pin the order of ties. Two seeded random tests compare two routes to
 * one result: ASCII against Unicode matching, and ranking with precomputed listing ranks against
 * ranking without them.
 */
#include "panels/core/FileSearchMatcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace sorvane::panels;
namespace M = sorvane::panels::FileSearchMatcher;

struct ScoreCase {
    const char* name;
    std::string query;
    std::string relativePath;
    // Empty means no match, which is not the same as a low score: a negative one is still listed.
    std::optional<std::int64_t> score;  // ranked score, name bonus included
};

// A matched character earns 16 plus its boundary bonus, and 20 more when it directly follows the
// previous match; a gap costs 8 in these cases. "readme" gives 40 + 5 * 36 = 220, plus 100'000 for
// a name prefix. "doc/api" gives 40 + 36 + 36, then 8 for the slash after the skipped s, 60 for
// the a and 36 + 36, in total 252. "rm" gets 72 through the m after the dot; the earlier M would
// give 48, so the best placement wins over the first.
const ScoreCase kScoreCases[] = {
    {"RunFromStartWithPrefixBonus", "readme", "README.md", 100'220},
    {"GapToSeparator", "rm", "README.md", 72},
    {"BoundaryAfterHyphen", "fb", "foo-bar.md", 72},
    {"LowerToUpperChange", "fb", "fooBar.md", 66},
    {"PlainPositionThroughGap", "fb", "fob.md", 48},
    {"ExactName", "notes", "notes", 184 + 1'000'000},
    {"LateFirstMatchStillListed", "g", "aaaaaaaaaaaaaaaaaaaaaaaaag", -4},
    {"PathQueryWithoutNameBonus", "doc/api", "docs/api/index.md", 252},
    {"PathQueryNeedsTheSequenceInThePath", "doc/api", "docs/index.md", std::nullopt},
    {"NoDiacriticFolding", "ub", "Überblick.md", std::nullopt},
    {"UnicodeNameWithPrefixBonus", "üb", "Überblick.md", 76 + 100'000},
    {"CanonicallyEquivalentQuery", "u\u0308b", "Überblick.md", 76 + 100'000},
    {"DecomposedText", "üb", "U\u0308berblick.md", 76 + 100'000},
    {"NumberToLetterBoundary", "b", "a1b.md", 34 - 2},
    {"OutOfOrder", "ba", "ab.md", std::nullopt},
    {"QueryLongerThanText", "abcdef", "abc", std::nullopt},
    {"CarriageReturnQueryMissesAsciiText", "a\rb", "arb.md", std::nullopt},
    {"CarriageReturnQueryMatchesUnicodeText", "a\rb", "a\rb.md", 40 + 36 + 36 + 100'000},
    {"NameQueryIgnoresFolders", "docs", "docs/readme.md", std::nullopt},
};

class MatcherScores : public testing::TestWithParam<ScoreCase> {};

TEST_P(MatcherScores, Scores)
{
    const auto& c = GetParam();
    const auto prepared = M::prepareQuery(c.query);
    const M::Candidate candidate(c.relativePath);
    const auto found = M::highlights(prepared, candidate);
    // Stops on a mismatch, so that past the early return both optionals hold a value.
    ASSERT_EQ(found.has_value(), c.score.has_value());
    if (!found) return;
    EXPECT_EQ(found->score, *c.score);
    // Ranking gives the same score: the candidate is listed alone.
    EXPECT_EQ(M::rank(c.query, {candidate}), std::vector<std::size_t>{0});
}

INSTANTIATE_TEST_SUITE_P(Cases, MatcherScores, testing::ValuesIn(kScoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileSearchMatcher, RankOrdersByScoreThenLengthThenLocalizedThenPlain)
{
    // Length is that of the whole path, folders included: 7, 7, 9 and 5 characters for the four
    // that match.
    const std::vector<M::Candidate> candidates = {
        M::Candidate("x10y.md"), M::Candidate("x9yy.md"), M::Candidate("dir/xa.md"), M::Candidate("xb.md"),
        M::Candidate("nothing.md")};
    // All but "nothing" start with x: 40 + prefix bonus; shorter paths first,
    // then numbers by value.
    EXPECT_EQ(M::rank("x", candidates), (std::vector<std::size_t>{3, 1, 0, 2}));
    // Path query: matched against relative paths, no bonus; "dir/xa.md" only.
    EXPECT_EQ(M::rank("r/x", candidates), (std::vector<std::size_t>{2}));
}

TEST(FileSearchMatcher, CaseOnlyDifferencesFallBackToPlainOrder)
{
    // Score and length tie, so the bytes decide: "B" (0x42) comes before "b" (0x62). The input has
    // the opposite order, so keeping it as given would fail.
    const std::vector<M::Candidate> candidates = {M::Candidate("b.md"), M::Candidate("B.md")};
    EXPECT_EQ(M::rank("b", candidates), (std::vector<std::size_t>{1, 0}));
}

TEST(FileSearchMatcher, WhiteSpaceQueryListsAllAndMarksNothing)
{
    const std::vector<M::Candidate> candidates = {M::Candidate("long/name.md"), M::Candidate("b.md"),
                                                  M::Candidate("a.md")};
    // The blanks are dropped and nothing is left to score, so length decides, then the name: two
    // paths of 4 characters before the one of 12.
    EXPECT_EQ(M::rank(" \t\n", candidates), (std::vector<std::size_t>{2, 1, 0}));
    const auto found = M::highlights(M::prepareQuery("  "), candidates[0]);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->score, 0);
    EXPECT_TRUE(found->nameRanges.empty());
    EXPECT_TRUE(found->pathRanges.empty());
}

TEST(FileSearchMatcher, RankStopsWhenCancelled)
{
    std::stop_source source;
    // Requested before the calls, so the outcome does not depend on timing.
    source.request_stop();
    const std::vector<M::Candidate> candidates = {M::Candidate("a.md")};
    EXPECT_THROW(M::rank("a", candidates, source.get_token()), std::system_error);
    // The empty query has nothing to match, yet it must honour the stop as well.
    EXPECT_THROW(M::rank("", candidates, source.get_token()), std::system_error);
}

TEST(FileSearchMatcher, HighlightsGiveMatchedRanges)
{
    const M::Candidate candidate("notes/2024/june.md");
    const auto byName = M::highlights(M::prepareQuery("jun"), candidate);
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->nameRanges, (std::vector<M::CharacterRange>{{0, 3}}));
    EXPECT_TRUE(byName->pathRanges.empty());

    const auto byPath = M::highlights(M::prepareQuery("notes/june"), candidate);
    ASSERT_TRUE(byPath);
    EXPECT_TRUE(byPath->nameRanges.empty());
    // Ranges exclude their end. The slash is matched at 10, next to "june", and not at 5, so the
    // second run covers 10 to 15.
    EXPECT_EQ(byPath->pathRanges, (std::vector<M::CharacterRange>{{0, 5}, {10, 15}}));

    // Character offsets, not bytes: "é" is one character.
    const auto unicode = M::highlights(M::prepareQuery("ét"), M::Candidate("ét.md"));
    ASSERT_TRUE(unicode);
    EXPECT_EQ(unicode->nameRanges, (std::vector<M::CharacterRange>{{0, 2}}));
}

TEST(FileSearchMatcher, CandidateSharesPreparedNameAtTheTop)
{
    const M::Candidate top("README.md");
    // Compares pointers: without a folder, name and path are the same text, and one prepared copy
    // serves both.
    EXPECT_EQ(top.path.get(), top.name.get());
    const M::Candidate nested("docs/README.md");
    EXPECT_NE(nested.path.get(), nested.name.get());
    EXPECT_EQ(nested.fileName, "README.md");
    // A trailing slash is ignored, but the root keeps its slash so that the name is not empty.
    EXPECT_EQ(M::Candidate("/p/dir/").fileName, "dir");
    EXPECT_EQ(M::Candidate("/").fileName, "/");
}

TEST(FileSearchMatcher, PreparedTextStorage)
{
    const M::PreparedText ascii("aB-c");
    EXPECT_TRUE(ascii.isAscii);
    EXPECT_EQ(ascii.ascii, (std::vector<std::uint8_t>{'a', 'b', '-', 'c'}));
    // 24 at the start and after the hyphen, 18 for the change from lower to upper case. The
    // bonuses come from the original case, although the stored bytes are lowered.
    EXPECT_EQ(ascii.boundaryBonuses, (std::vector<std::uint8_t>{24, 18, 0, 24}));
    const M::PreparedText crlf("a\r\nb");
    // CR LF is one character in two bytes, so one byte per character no longer holds and the text
    // is kept as Unicode.
    EXPECT_FALSE(crlf.isAscii);
    EXPECT_EQ(crlf.count, 3u);
    const M::PreparedText family("👩‍👩‍👧.md");
    EXPECT_EQ(family.count, 4u);
}

TEST(FileSearchMatcher, ByteRangesSkipRangesBeyondTheText)
{
    const std::string text = "äb";
    // "ä" takes two bytes, so character 1 starts at byte 2. The range {1, 5} ends beyond the two
    // characters and is dropped whole, not shortened.
    EXPECT_EQ(M::byteRanges({{0, 1}, {1, 5}, {1, 2}}, text),
              (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {2, 3}}));
}

TEST(FileSearchMatcher, BothProgrammesScoreAsciiTextsAlike)
{
    std::mt19937 random(7);
    // Mixes both cases, digits and separators to reach the different bonuses. It has no carriage
    // return, which ASCII and Unicode texts treat differently.
    const std::string alphabet = "abAB-_. /09";
    auto make = [&](std::size_t length) {
        std::string s;
        for (std::size_t i = 0; i < length; ++i) s += alphabet[random() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 2000; ++round) {
        const std::string text = make(1 + random() % 14);
        const std::string query = make(1 + random() % 4);
        const auto prepared = M::prepareQuery(query);
        // A query drawn as blanks alone prepares to nothing and has no match to compare.
        if (prepared.characters.empty()) continue;
        const auto ascii = M::match(prepared, M::PreparedText(text), true);
        const auto unicode = M::detail::matchAsUnicode(prepared, text, true);
        ASSERT_EQ(ascii.has_value(), unicode.has_value()) << query << " in " << text;
        if (!ascii) continue;
        EXPECT_EQ(ascii->score, unicode->score) << query << " in " << text;
        // Equal scores are not enough: among placements that tie, both must choose the same one.
        EXPECT_EQ(ascii->ranges, unicode->ranges) << query << " in " << text;
    }
}

}  // namespace

namespace {

TEST(FileSearchMatcher, ListingRanksOrderTiesAsTheSortKeysDo)
{
    // Many equal scores: short queries over look-alike names whose order
    // comes from length, the localized order (numbers by value) and bytes.
    std::mt19937 random(11);
    const char* parts[] = {"Read", "read", "notes", "Notes", "10", "9", "a", "é", "docs/", "api/"};
    std::vector<M::Candidate> candidates;
    for (int i = 0; i < 400; ++i) {
        std::string path;
        // The modulus is the length of parts and must change with it. Equal paths can be drawn
        // more than once, so exact ties are possible too.
        for (int k = 0, n = 1 + int(random() % 4); k < n; ++k) path += parts[random() % 10];
        candidates.emplace_back(path + ".md");
    }
    const auto ranks = M::listingRanks(candidates);
    for (const char* query : {"", "r", "re", "n", "1", "d/a", "a", "é"}) {
        // The empty braces are a stop token that never asks to stop, needed to reach the fourth
        // argument.
        EXPECT_EQ(M::rank(query, candidates, {}, ranks), M::rank(query, candidates)) << query;
    }
}

}  // namespace
