/*
 * Checks how notes related to the current one are chosen, scored and explained. Builders assemble
 * a small LibraryDiscovery, then recommendations ranks candidates by shared tags and shared terms.
 * Its result, or a hand-made list, goes on to semanticRecommendations, which adds similarity hits,
 * applies the exclusions to them and ranks the whole again. Scores are compared with the formula
 * written out, so a change of weights shows up here.
 */
#include "workspace/library/recommendations/RelatedRecommendation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sorvane::workspace;

namespace {

LibraryNote note(std::string id, std::set<std::string> terms = {}, std::vector<std::string> tags = {},
                 LibraryFileKind kind = LibraryFileKind::document)
{
    LibraryNote result;
    // Copied, not moved, because the next line still reads id. The name is the part before the
    // first dot, or the whole id if there is none; it can supply terms for the comparison.
    result.file.id = id;
    result.file.name = id.substr(0, id.find('.'));
    result.file.kind = kind;
    result.topicTerms = std::move(terms);
    result.tags = std::move(tags);
    return result;
}

LibraryDiscovery library(std::vector<LibraryNote> notes)
{
    LibraryDiscovery discovery;
    // The key is read before the move assignment empties the note, since std::move alone changes
    // nothing. Two notes with the same id would leave only the later one, which would also lower N
    // in the score formulas.
    for (auto& n : notes) discovery.notes[n.file.id] = std::move(n);
    return discovery;
}

// Leaves topicTerms empty, so the query terms come from the excerpt and the other text of the
// note. The id is fixed because the tests ask for current.md.
LibraryNote current(std::string excerpt, std::vector<std::string> tags = {})
{
    auto result = note("current.md", {}, std::move(tags));
    result.excerpt = std::move(excerpt);
    return result;
}

// Enters the edge on both sides, as a link in either direction rules a note out.
void link(LibraryDiscovery& discovery, const std::string& from, const std::string& to)
{
    ResolvedNoteLink edge{from, to, NoteLink{}};
    discovery.outgoing[from].push_back(edge);
    discovery.incoming[to].push_back(edge);
}

std::vector<std::string> ids(const std::vector<RelatedRecommendation>& recommendations)
{
    std::vector<std::string> result;
    for (const auto& r : recommendations) result.push_back(r.fileID);
    return result;
}

SemanticDocumentHit hit(std::string path, float similarity)
{
    SemanticDocumentHit result;
    result.relativePath = std::move(path);
    result.bestSimilarity = similarity;
    return result;
}

// Counts candidates only: the current note is part of N = 4 but not of the number that share a
// term.
TEST(RelatedRecommendations, RareTermsWeighByRarityAndCommonOnesAreDropped)
{
    // Four notes: "alpha" is shared with three candidates (3/4, dropped),
    // "beta" with two (kept), "gamma" with one (weight ln 3).
    const auto discovery = library({current("alpha beta gamma"), note("a.md", {"alpha", "beta", "gamma"}),
                                    note("b.md", {"alpha", "beta"}), note("d.md", {"alpha", "delta"})});
    const auto result = RelatedRecommendation::recommendations("current.md", discovery, {}, 12);
    // With alpha dropped, b.md shares only beta and d.md shares nothing, so neither reaches the
    // two terms that a suggestion needs when no tag is shared.
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].fileID, "a.md");
    // A term weighs ln(N / (n + 1) + 1) when n candidates share it. For beta that is ln(4 / 3 +
    // 1), for gamma ln(4 / 2 + 1) = ln 3. The reason lists the heavier term first.
    EXPECT_DOUBLE_EQ(result[0].score, std::log(4.0 / 3.0 + 1) + std::log(3.0));
    EXPECT_EQ(result[0].reasons, (std::vector<std::string>{"共同内容：gamma、beta"}));
}

TEST(RelatedRecommendations, OneSharedRareTermIsNotEnoughTwoAre)
{
    // The three empty notes raise N to 6, which keeps gamma, shared by two candidates, from
    // counting as common. gamma weighs ln(6 / 3 + 1) = ln 3 and delta ln(6 / 2 + 1) = ln 4, so
    // delta leads in the reason.
    const auto discovery = library({current("gamma delta"), note("one.md", {"gamma"}), note("two.md", {"gamma", "delta"}),
                                    note("x.md"), note("y.md"), note("z.md")});
    const auto result = RelatedRecommendation::recommendations("current.md", discovery, {}, 12);
    EXPECT_EQ(ids(result), (std::vector<std::string>{"two.md"}));
    EXPECT_EQ(result[0].reasons, (std::vector<std::string>{"共同内容：delta、gamma"}));
}

TEST(RelatedRecommendations, OneSharedTagScoresSixWithOnlyTheTagsReason)
{
    // Tags are compared without case, and unlike a single term one shared tag is enough. The
    // reason shows the candidate's spelling, work, not the current note's Work.
    const auto discovery = library({current("nothing shared", {"Work"}), note("t.md", {}, {"work"})});
    const auto result = RelatedRecommendation::recommendations("current.md", discovery, {}, 12);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_DOUBLE_EQ(result[0].score, 6);
    EXPECT_EQ(result[0].reasons, (std::vector<std::string>{"共同标签：work"}));
}

TEST(RelatedRecommendations, AllSharedTagsCountTheReasonShowsTheFirstThreeAsWritten)
{
    const auto discovery =
        library({current("", {"alpha", "beta", "gamma", "zeta"}), note("t.md", {}, {"zeta", "Alpha", "beta", "GAMMA", "other"})});
    const auto result = RelatedRecommendation::recommendations("current.md", discovery, {}, 12);
    ASSERT_EQ(result.size(), 1u);
    // Four shared tags at 6 points each give 24, although the reason has room for three. They are
    // sorted with capitals before small letters, so Alpha and GAMMA precede beta, and zeta falls
    // off the end.
    EXPECT_DOUBLE_EQ(result[0].score, 24);
    EXPECT_EQ(result[0].reasons, (std::vector<std::string>{"共同标签：Alpha、GAMMA、beta"}));
}

TEST(RelatedRecommendations, TagsComeBeforeContentInTheReasons)
{
    const auto discovery = library({current("gamma delta", {"x"}), note("both.md", {"gamma", "delta"}, {"X"}),
                                    note("p.md"), note("q.md"), note("r.md")});
    const auto result = RelatedRecommendation::recommendations("current.md", discovery, {}, 12);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].reasons, (std::vector<std::string>{"共同标签：X", "共同内容：delta、gamma"}));
    // N is 5 and each term has one candidate, so both weigh ln(5 / 2 + 1), about 1.25, and the sum
    // is about 8.51. Equal weights leave the terms in alphabetical order, delta before gamma.
    EXPECT_DOUBLE_EQ(result[0].score, 6 + 2 * std::log(5.0 / 2.0 + 1));
}

TEST(RelatedRecommendations, SummariesAndFallbackTermsJoinTheComparison)
{
    // The current note's summary gives query terms; a candidate without
    // stored terms is read from its name and excerpt, plus its summary.
    auto bare = note("orchard.md");
    bare.excerpt = "pears";
    const auto discovery = library({current(""), bare, note("x.md"), note("y.md"), note("z.md")});
    const SummaryTexts summaries{{"current.md", "Orchard pears and plums"}, {"orchard.md", "plums"}};
    const auto result = RelatedRecommendation::recommendations("current.md", discovery, summaries, 12);
    ASSERT_EQ(result.size(), 1u);
    // The three words reach the candidate by different routes: orchard from its name, pears from
    // its excerpt, plums from its summary. The current note's excerpt is empty, so its side comes
    // from the summary alone.
    EXPECT_EQ(result[0].reasons, (std::vector<std::string>{"共同内容：orchard、pears、plums"}));
}

TEST(RelatedRecommendations, LinkedNotesAndTheNoteItselfAreNeverSuggested)
{
    auto discovery = library({current("", {"t"}), note("to.md", {}, {"t"}), note("from.md", {}, {"t"}),
                              note("free.md", {}, {"t"})});
    link(discovery, "current.md", "to.md");
    link(discovery, "from.md", "current.md");
    // A link without a resolved target has no file to exclude and must not upset the others.
    discovery.outgoing["current.md"].push_back(ResolvedNoteLink{"current.md", std::nullopt, NoteLink{}});
    const auto keyword = RelatedRecommendation::recommendations("current.md", discovery, {}, 12);
    EXPECT_EQ(ids(keyword), (std::vector<std::string>{"free.md"}));
    // The exclusions are applied again here, since hits arrive from outside the keyword pass: even
    // 0.99 does not bring back a linked note or the note itself. free.md is carried over from the
    // keyword list.
    const auto merged = RelatedRecommendation::semanticRecommendations(
        keyword, {hit("to.md", 0.99f), hit("from.md", 0.99f), hit("current.md", 0.99f)}, "current.md", discovery, 5);
    EXPECT_EQ(ids(merged), (std::vector<std::string>{"free.md"}));
}

TEST(RelatedRecommendations, OnlyReadableDocumentsAreSuggestedButAllNotesCountInN)
{
    // The picture, the clip and this note share the tag with the current note, so only their kind
    // or their read error can keep them out.
    auto unreadable = note("broken.md", {}, {"t"});
    unreadable.readError = kNoteUnreadableMessage;
    // N = 5, so "gamma" shared with one candidate weighs ln(5/2 + 1).
    const auto discovery = library({current("gamma delta", {"t"}), note("pic.png", {}, {"t"}, LibraryFileKind::image),
                                    note("clip.mp4", {}, {"t"}, LibraryFileKind::video), unreadable,
                                    note("doc.md", {"gamma", "delta"})});
    const auto result = RelatedRecommendation::recommendations("current.md", discovery, {}, 12);
    EXPECT_EQ(ids(result), (std::vector<std::string>{"doc.md"}));
    EXPECT_DOUBLE_EQ(result[0].score, 2 * std::log(5.0 / 2.0 + 1));
    // Hits obey the same limits, and an id that the library does not hold, such as unknown.md, is
    // skipped.
    const auto merged = RelatedRecommendation::semanticRecommendations(
        {}, {hit("pic.png", 0.9f), hit("broken.md", 0.9f), hit("unknown.md", 0.9f)}, "current.md", discovery, 5);
    EXPECT_TRUE(merged.empty());
}

TEST(RelatedRecommendations, EqualScoresComeInAscendingFileIdOrder)
{
    const auto discovery = library({current("", {"t"}), note("b.md", {}, {"t"}), note("a.md", {}, {"t"}),
                                    note("\u00e9.md", {}, {"t"}), note("e\u0301a.md", {}, {"t"}), note("z.md", {}, {"t"})});
    const auto result = RelatedRecommendation::recommendations("current.md", discovery, {}, 12);
    // The scores are equal, so the id decides. Byte order would put e + U+0301 before z; here both
    // spellings of é sort after z as the same letter, and the dot of é.md then precedes the a.
    EXPECT_EQ(ids(result), (std::vector<std::string>{"a.md", "b.md", "z.md", "\u00e9.md", "e\u0301a.md"}));
    // The limit cuts the ranked list, so the first two ids remain.
    EXPECT_EQ(ids(RelatedRecommendation::recommendations("current.md", discovery, {}, 2)),
              (std::vector<std::string>{"a.md", "b.md"}));
}

TEST(RelatedRecommendations, NothingForALimitOfZeroOrBelowAnUnknownOrUnreadableNoteOrAStop)
{
    auto discovery = library({current("", {"t"}), note("a.md", {}, {"t"})});
    EXPECT_TRUE(RelatedRecommendation::recommendations("current.md", discovery, {}, 0).empty());
    EXPECT_TRUE(RelatedRecommendation::recommendations("current.md", discovery, {}, -3).empty());
    EXPECT_TRUE(RelatedRecommendation::recommendations("missing.md", discovery, {}, 12).empty());
    // The keyword entry is valid in itself, so only the negative limit can empty this result.
    EXPECT_TRUE(RelatedRecommendation::semanticRecommendations({{"a.md", {}, 1}}, {}, "current.md", discovery, -1).empty());
    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(RelatedRecommendation::recommendations("current.md", discovery, {}, 12, stop.get_token()).empty());
    // Must come last, because it changes the discovery that the calls above share.
    discovery.notes["current.md"].readError = kNoteTooLargeMessage;
    EXPECT_TRUE(RelatedRecommendation::recommendations("current.md", discovery, {}, 12).empty());
}

struct SimilarityCase {
    const char* name;
    float similarity;
    bool counts;
};

class SemanticThreshold : public testing::TestWithParam<SimilarityCase> {};

TEST_P(SemanticThreshold, CountsFromPointSixFiveAndNeverForNaN)
{
    // The notes have no tags or terms in common, so a result can come only from the hit.
    const auto discovery = library({current(""), note("a.md")});
    const auto merged = RelatedRecommendation::semanticRecommendations({}, {hit("a.md", GetParam().similarity)},
                                                                       "current.md", discovery, 5);
    if (!GetParam().counts) {
        EXPECT_TRUE(merged.empty());
        return;
    }
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].reasons, (std::vector<std::string>{"本地语义相近"}));
    // The similarity is a float widened to double; writing 5 * 0.65 instead would differ, as 0.65f
    // is not exactly 0.65.
    EXPECT_DOUBLE_EQ(merged[0].score, 5 * static_cast<double>(GetParam().similarity));
}

// nextafter gives the largest float below 0.65f, so the limit is tested to the last bit and is
// inclusive. NaN makes every ordered comparison false, so it has to fail a test for being high
// enough rather than one for being too low. Infinity lies above the limit and still must not
// count.
INSTANTIATE_TEST_SUITE_P(
    Cases, SemanticThreshold,
    testing::Values(SimilarityCase{"AtThreshold", 0.65f, true},
                    SimilarityCase{"JustUnder", std::nextafter(0.65f, 0.0f), false},
                    SimilarityCase{"NotANumber", std::numeric_limits<float>::quiet_NaN(), false},
                    SimilarityCase{"Infinite", std::numeric_limits<float>::infinity(), false},
                    SimilarityCase{"High", 0.9f, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SemanticRecommendations, HitsAddToKeywordEntriesOrMakeNewOnesAndEverythingIsRanked)
{
    const auto discovery = library({current(""), note("kw.md"), note("new.md"), note("plain.md"), note("absent.md")});
    const std::vector<RelatedRecommendation> keyword{{"kw.md", {"共同标签：x"}, 6}, {"plain.md", {"共同标签：y"}, 4.2}};
    const auto merged = RelatedRecommendation::semanticRecommendations(
        keyword, {hit("kw.md", 0.8f), hit("new.md", 0.7f), hit("kw.md", 0.7f), hit("absent.md", 0.9f)}, "current.md",
        discovery, 5);
    // Each hit adds 5 times its similarity: kw.md gets 6 + 4 + 3.5 = 13.5 and absent.md 4.5.
    // plain.md keeps 4.2 without a hit, and new.md ends last with 3.5.
    ASSERT_EQ(ids(merged), (std::vector<std::string>{"kw.md", "absent.md", "plain.md", "new.md"}));
    // Two hits for the same note both count, and each one adds its reason, so the text appears
    // twice.
    EXPECT_EQ(merged[0].reasons, (std::vector<std::string>{"共同标签：x", "本地语义相近", "本地语义相近"}));
    EXPECT_DOUBLE_EQ(merged[0].score, 6 + 5 * static_cast<double>(0.8f) + 5 * static_cast<double>(0.7f));
    EXPECT_EQ(merged[1].reasons, (std::vector<std::string>{"本地语义相近"}));
    EXPECT_DOUBLE_EQ(merged[1].score, 5 * static_cast<double>(0.9f));
    EXPECT_EQ(merged[3].reasons, (std::vector<std::string>{"本地语义相近"}));
    // With room for one entry, new.md at 3.5 loses to kw.md at 6: ranking comes before the cut.
    EXPECT_EQ(ids(RelatedRecommendation::semanticRecommendations(keyword, {hit("new.md", 0.7f)}, "current.md",
                                                                  discovery, 1)),
              (std::vector<std::string>{"kw.md"}));
}

}  // namespace
