/*
 * Checks the plain value types behind the index without opening one: record kinds and their raw
 * text, segments and their JSON form, and equality of hits.
 */
#include "workspace/search/SearchRecord.h"
#include "workspace/search/SearchResponse.h"

#include <gtest/gtest.h>

using namespace sorvane::workspace;

TEST(SearchRecord, KindsComeOnlyFromTheirExactRawText)
{
    EXPECT_EQ(searchRecordKindFromRaw("video"), SearchRecordKind::video);
    EXPECT_EQ(searchRecordKindFromRaw("Document"), std::nullopt);
    EXPECT_EQ(searchRecordKindFromRaw(""), std::nullopt);
    // The round trip covers each listed kind, so a kind whose raw text is not read back fails
    // here.
    for (auto kind : kAllSearchRecordKinds) EXPECT_EQ(searchRecordKindFromRaw(rawValue(kind)), kind);
}

TEST(SearchRecord, SegmentsWithZerosOfEitherSignAreEqual)
{
    EXPECT_EQ((SearchRecordSegment{"t", 0.0}), (SearchRecordSegment{"t", -0.0}));
    // A segment at second zero is not the same as one with no time.
    EXPECT_NE((SearchRecordSegment{"t", 0.0}), (SearchRecordSegment{"t", std::nullopt}));
}

TEST(SearchRecord, SegmentsJSONKeepsUtf8AndLeavesOutAbsentSeconds)
{
    EXPECT_EQ(encodeSegmentsJSON(std::nullopt), std::nullopt);
    // An empty list encodes like an absent one, so the difference is not kept in storage.
    EXPECT_EQ(encodeSegmentsJSON(std::vector<SearchRecordSegment>{}), std::nullopt);
    const std::vector<SearchRecordSegment> segments = {{"中文", 1.5}, {"plain", std::nullopt}};
    const auto json = encodeSegmentsJSON(segments);
    ASSERT_TRUE(json);
    EXPECT_EQ(*json, R"([{"startSecond":1.5,"text":"中文"},{"text":"plain"}])");
    EXPECT_EQ(decodeSegmentsJSON(*json), segments);
    EXPECT_EQ(decodeSegmentsJSON("not json"), std::nullopt);
    // The text is required: one segment without it makes the whole decode fail.
    EXPECT_EQ(decodeSegmentsJSON(R"([{"startSecond":1}])"), std::nullopt);
}

TEST(SearchHit, EqualityIgnoresFillOrderOfSetsAndMapsButNotTermOrder)
{
    SearchHit a, b;
    a.matchedFields = {SearchField::title, SearchField::body};
    b.matchedFields = {SearchField::body, SearchField::title};
    a.fieldHitCounts = {{SearchField::title, 1}, {SearchField::body, 2}};
    b.fieldHitCounts = {{SearchField::body, 2}, {SearchField::title, 1}};
    a.matchedTerms = {"x", "y"};
    b.matchedTerms = {"x", "y"};
    EXPECT_EQ(a, b);
    // Term order carries meaning, so swapping x and y makes the hits differ.
    b.matchedTerms = {"y", "x"};
    EXPECT_NE(a, b);
}
