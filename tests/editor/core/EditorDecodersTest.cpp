/*
 * Checks how JSON answers from the editor page become C++ values. The page may answer with null,
 * false or a value of the wrong type, and each decoder must then give its fallback: an empty
 * optional, 0, "none", false or an empty find result. parseEditorJSON comes a step earlier and
 * turns the page's JSON text into such a value, with null for text it cannot read. The tests are
 * tables of answers and expected results, and share no state.
 */
#include "editor/core/EditorDecoders.h"

#include <gtest/gtest.h>

namespace {

using namespace sorvane::editor;
using nlohmann::json;

TEST(EditorDecoders, ScalarAnswersFallBackToTheirDefaults)
{
    EXPECT_EQ(decodeEditorString("# Hi\n"), std::optional<std::string>("# Hi\n"));
    EXPECT_EQ(decodeEditorString(""), std::optional<std::string>(""));
    EXPECT_EQ(decodeEditorString(nullptr), std::nullopt);
    EXPECT_EQ(decodeEditorString(false), std::nullopt);
    // The length is given because the text holds a raw 0xFF byte, which is not valid UTF-8. It is
    // replaced by U+FFFD and the rest of the text is kept.
    EXPECT_EQ(decodeEditorString(std::string("a\xff", 2)), std::optional<std::string>("a\uFFFD"));

    struct IntegerRow { json answer; std::int64_t expected; };
    // A double counts as an integer only if it is whole: 6.0 gives 6, while 2.5 gives 0 rather
    // than being rounded. Numbers inside strings are not converted.
    for (const auto& row : {IntegerRow{3, 3}, IntegerRow{6.0, 6}, IntegerRow{2.5, 0}, IntegerRow{"3", 0},
                            IntegerRow{nullptr, 0}, IntegerRow{false, 0}}) {
        EXPECT_EQ(decodeEditorInteger(row.answer), row.expected) << row.answer;
    }

    struct StyleRow { json answer; std::string expected; };
    for (const auto& row : {StyleRow{"task", "task"}, StyleRow{"fenced", "fenced"}, StyleRow{nullptr, "none"},
                            StyleRow{false, "none"}, StyleRow{1, "none"}}) {
        EXPECT_EQ(decodeEditorStyleName(row.answer), row.expected) << row.answer;
    }

    struct BoolRow { json answer; bool expected; };
    for (const auto& row : {BoolRow{true, true}, BoolRow{false, false}, BoolRow{1, false}, BoolRow{"true", false},
                            BoolRow{nullptr, false}}) {
        EXPECT_EQ(decodeEditorBoolean(row.answer), row.expected) << row.answer;
    }
}

TEST(EditorDecoders, PageJSONReadsHalvesOfSurrogatePairsAsReplacementCharacters)
{
    // The page's own JSON: its strings are UTF-16, and an insert inside an
    // emoji leaves the two halves apart.
    struct Row { const char* text; json expected; };
    // Two adjacent halves in the right order join into one character, and a half without its
    // partner becomes U+FFFD. With two high halves before a low one, the first is replaced and the
    // second joins. An escaped backslash before "ud83d" is plain text and must stay as it is. The
    // last row ends right after a backslash, so the scan must cope with an escape that has no
    // second character.
    const Row rows[] = {
        {R"("A\ud83dx\ude00B\n")", "A\uFFFDx\uFFFDB\n"},
        {R"("\ud83d\ude00")", "\U0001F600"},
        {R"("end \ud83d")", "end \uFFFD"},
        {R"("\ud83d\ud83d\ude00")", "\uFFFD\U0001F600"},
        {R"("\\ud83d")", "\\ud83d"},
        {R"("\u00e9\"\\")", "\u00e9\"\\"},
        {R"({"changes":2,"markdown":"\udc00"})", {{"changes", 2}, {"markdown", "\uFFFD"}}},
        {"\"ok\"", "ok"},
        {"not json", nullptr},
        {"", nullptr},
        {R"("cut \)", nullptr},
    };
    for (const auto& row : rows) EXPECT_EQ(parseEditorJSON(row.text), row.expected) << row.text;
}

TEST(EditorDecoders, LinkSelectionNeedsTextAndTwoIntegers)
{
    struct Row { json answer; std::optional<EditorLinkSelection> expected; };
    // Pairs whose first item is a string make nlohmann::json build an object, not an array.
    // Unknown keys such as "url" are ignored, whole doubles pass as offsets, and an empty text is
    // a valid selection.
    const Row rows[] = {
        {{{"text", "docs"}, {"from", 4}, {"to", 25}}, EditorLinkSelection{"docs", 4, 25}},
        {{{"text", ""}, {"from", 0.0}, {"to", 0}}, EditorLinkSelection{"", 0, 0}},
        {{{"text", "a"}, {"from", 4}, {"to", 25}, {"url", "u"}}, EditorLinkSelection{"a", 4, 25}},
        {{{"text", 5}, {"from", 4}, {"to", 25}}, std::nullopt},
        {{{"text", "a"}, {"from", 4.5}, {"to", 25}}, std::nullopt},
        {{{"text", "a"}, {"from", 4}}, std::nullopt},
        {json::object(), std::nullopt},
        {nullptr, std::nullopt},
        {false, std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(decodeEditorLinkSelection(row.answer), row.expected) << row.answer;
}

TEST(EditorDecoders, FindResultHasNoPositionsAndDefaultsToNone)
{
    struct Row { json answer; int index, total; };
    // A partial or impossible answer is dropped as a whole: index 9 of 7 gives 0 and 0, not a
    // clamped 7.
    const Row rows[] = {
        {{{"index", 2}, {"total", 7}}, 2, 7},
        {{{"index", 0}, {"total", 0}}, 0, 0},
        {{{"index", 1.0}, {"total", 3.0}}, 1, 3},
        {{{"index", 2}}, 0, 0},
        {{{"index", "2"}, {"total", 7}}, 0, 0},
        {{{"index", 9}, {"total", 7}}, 0, 0},
        {nullptr, 0, 0},
    };
    for (const auto& row : rows) {
        const auto result = decodeEditorFindResult(row.answer);
        EXPECT_EQ(result.index, row.index) << row.answer;
        EXPECT_EQ(result.total, row.total) << row.answer;
        EXPECT_FALSE(result.top.has_value());
        EXPECT_FALSE(result.bottom.has_value());
    }
}

TEST(EditorDecoders, ScrollAnchorReadsPositionAndGap)
{
    const auto anchor = decodeEditorScrollAnchor({{"position", 12.25}, {"gap", 30}});
    ASSERT_TRUE(anchor.has_value());
    EXPECT_DOUBLE_EQ(anchor->sourcePosition, 12.25);
    EXPECT_DOUBLE_EQ(anchor->topGap, 30);
    // Only the position is required; a missing gap counts as 0.
    EXPECT_DOUBLE_EQ(decodeEditorScrollAnchor({{"position", 3}})->topGap, 0);
    EXPECT_FALSE(decodeEditorScrollAnchor({{"gap", 3}}).has_value());
    EXPECT_FALSE(decodeEditorScrollAnchor(false).has_value());
}

}  // namespace
