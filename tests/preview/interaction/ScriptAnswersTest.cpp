/*
 * Checks how JSON answers from page scripts are turned into typed results. The functions under
 * test have to accept any shape of answer, since a failed script yields null, and they signal a
 * bad answer with an empty or default result. Find results are also scaled by the page zoom on the
 * way.
 */
#include "preview/interaction/core/FindResult.h"
#include "preview/interaction/core/ScriptAnswers.h"

#include <gtest/gtest.h>

namespace sorvane::preview::interaction {
namespace {

using nlohmann::json;

struct FindCase {
    std::string name;
    json answer;
    double zoom;
    FindResult expected;
};

class FindResultTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindResultTest, Delivers) {
    EXPECT_EQ(deliverFindResult(GetParam().answer, GetParam().zoom), GetParam().expected);
}

// Bounds are multiplied by the zoom and counts are not: 100 and 120 at 1.5 give 150 and 180, while
// index 2 stays 2. Fields fail one by one, so a text "top" is dropped while a numeric "bottom" is
// kept. A count of 1e300 fits no integer and becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Table, FindResultTest,
    ::testing::Values(
        FindCase{"boundsInViewPoints", json{{"top", 100}, {"bottom", 120}, {"index", 2}, {"total", 5}}, 1.5,
                 FindResult{150, 180, 2, 5}},
        FindCase{"noMatch", json{{"top", nullptr}, {"bottom", nullptr}, {"index", 0}, {"total", 0}}, 1,
                 FindResult{}},
        FindCase{"scriptError", json(), 1, FindResult{}},
        FindCase{"wrongShape", json::array({1, 2}), 1, FindResult{}},
        FindCase{"nonNumericFields", json{{"top", "1"}, {"bottom", 2}, {"index", "3"}, {"total", true}}, 1,
                 FindResult{std::nullopt, 2, 0, 0}},
        FindCase{"hugeCountsDoNotOverflow", json{{"index", 1e300}, {"total", -1e300}}, 1, FindResult{}}),
    [](const auto& info) { return info.param.name; });

TEST(ScriptAnswersTest, NumberArrays) {
    EXPECT_EQ(deliverNumberArray(json::array({1.5, 2, 0})), (std::vector<double>{1.5, 2, 0}));
    // One element that is not a number empties the whole result. A shortened list would shift the
    // positions of the others.
    EXPECT_TRUE(deliverNumberArray(json::array({1, "2"})).empty());
    EXPECT_TRUE(deliverNumberArray(json()).empty());
}

TEST(ScriptAnswersTest, DocumentY) {
    EXPECT_EQ(deliverDocumentY(json(12.5)), 12.5);
    EXPECT_EQ(deliverDocumentY(json()), std::nullopt);
    EXPECT_EQ(deliverDocumentY(json("12")), std::nullopt);
}

TEST(ScriptAnswersTest, SourceAnchors) {
    EXPECT_EQ(deliverSourceScrollAnchor(json{{"position", 3.5}, {"gap", 12}}), (SourceScrollAnchor{3.5, 12}));
    // The position is required and the gap is optional: a missing or non-numeric gap counts as 0,
    // but a gap alone gives no anchor.
    EXPECT_EQ(deliverSourceScrollAnchor(json{{"position", 3}}), (SourceScrollAnchor{3, 0}));
    EXPECT_EQ(deliverSourceScrollAnchor(json{{"position", 3}, {"gap", "x"}}), (SourceScrollAnchor{3, 0}));
    EXPECT_EQ(deliverSourceScrollAnchor(json{{"gap", 3}}), std::nullopt);
    EXPECT_EQ(deliverSourceScrollAnchor(json()), std::nullopt);
}

}  // namespace
}  // namespace sorvane::preview::interaction
