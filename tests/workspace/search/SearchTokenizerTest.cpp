/*
 * Pins down how text is split into words and what key each word gets for matching. A token keeps
 * the text as written beside its key, and the table compares the two lists separately. The index
 * form is built from those same keys, so what holds for a key in the table also holds for the
 * indexed text. Ranges and Han detection have their own tests, since callers use them to cut text
 * and to pick out Han terms.
 */
#include "workspace/search/SearchTextTokenizer.h"

#include <gtest/gtest.h>

using namespace sorvane::workspace;

namespace {

struct TokenCase {
    const char* name;
    std::string text;
    std::vector<std::string> texts;
    std::vector<std::string> keys;
};

class SearchTokenizerTokens : public testing::TestWithParam<TokenCase> {};

TEST_P(SearchTokenizerTokens, GivesWordsWithTheirKeys)
{
    const SearchTextTokenizer tokenizer;
    std::vector<std::string> texts, keys;
    for (const auto& token : tokenizer.tokens(GetParam().text)) {
        texts.push_back(token.text);
        keys.push_back(token.key);
    }
    EXPECT_EQ(texts, GetParam().texts);
    EXPECT_EQ(keys, GetParam().keys);
}

// Texts are slices of the input as typed; keys are lower-cased, composed and folded to simplified
// Han. The key of İstanbul begins with i and a combining dot, because the full mapping of İ yields
// two code points. The variation selector stays in a key, so the two hearts have different keys.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchTokenizerTokens,
    testing::Values(
        TokenCase{"Empty", "", {}, {}},
        TokenCase{"OnlySpacesAndPunctuation", "  ,.;  !? \n\t", {}, {}},
        TokenCase{"LatinWords", "Hello, World", {"Hello", "World"}, {"hello", "world"}},
        TokenCase{"FullLowerCaseMapping", "ÉCOLE İstanbul", {"ÉCOLE", "İstanbul"}, {"école", "i̇stanbul"}},
        TokenCase{"TraditionalFoldsToSimplified", "漢字", {"漢字"}, {"汉字"}},
        TokenCase{"SimplifiedStaysSimplified", "汉字", {"汉字"}, {"汉字"}},
        TokenCase{"MixedLatinAndHan", "Sorvane搜索引擎2024年", {"Sorvane", "搜索", "引擎", "2024", "年"},
                  {"sorvane", "搜索", "引擎", "2024", "年"}},
        TokenCase{"DecomposedAccentKeyIsComposed", "Cafe\u0301 ok", {"Cafe\u0301", "ok"}, {"caf\u00e9", "ok"}},
        TokenCase{"NumbersAndContractions", "3.14 don't", {"3.14", "don't"}, {"3.14", "don't"}},
        // An emoji is a word of its own, whole with its modifiers, joiners,
        // tags and keycap marks; symbols and punctuation that are no emoji
        // stay out.
        TokenCase{"LoneEmoji", "😀", {"😀"}, {"😀"}},
        TokenCase{"EmojiAfterAWord", "emoji😀 ok", {"emoji", "😀", "ok"}, {"emoji", "😀", "ok"}},
        TokenCase{"EmojiInARow", "😀😀", {"😀", "😀"}, {"😀", "😀"}},
        TokenCase{"SkinTone", "👍🏽", {"👍🏽"}, {"👍🏽"}},
        TokenCase{"ZwjSequence", "👩\u200D💻 dev", {"👩\u200D💻", "dev"}, {"👩\u200D💻", "dev"}},
        TokenCase{"Flags", "🇫🇷🇩🇪", {"🇫🇷", "🇩🇪"}, {"🇫🇷", "🇩🇪"}},
        TokenCase{"TagFlag", "🏴\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F",
                  {"🏴\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"},
                  {"🏴\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"}},
        TokenCase{"Keycaps", "#\uFE0F\u20E3 *\uFE0F\u20E3 1\uFE0F\u20E3", {"#\uFE0F\u20E3", "*\uFE0F\u20E3", "1\uFE0F\u20E3"},
                  {"#\uFE0F\u20E3", "*\uFE0F\u20E3", "1\uFE0F\u20E3"}},
        TokenCase{"TextStyleHeart", "\u2764\uFE0F \u2764", {"\u2764\uFE0F", "\u2764"}, {"\u2764\uFE0F", "\u2764"}},
        TokenCase{"SymbolsThatAreNoEmoji", "# * -> \u2192 \u2606 \u00B0 \u20AC \u00A7", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST(SearchTokenizer, RangesAreUtf16OffsetsOfTheText)
{
    const SearchTextTokenizer tokenizer;
    // The emoji takes two UTF-16 units.
    const auto tokens = tokenizer.tokens("😀 ab 中文");
    ASSERT_EQ(tokens.size(), 3u);
    // Ranges are half-open and the spaces between words count: the emoji fills 0 and 1, the space
    // is 2, and so "ab" starts at 3 and the Han word at 6.
    EXPECT_EQ(tokens[0].range, (SearchTextTokenizer::Range{0, 2}));
    EXPECT_EQ(tokens[1].range, (SearchTextTokenizer::Range{3, 5}));
    EXPECT_EQ(tokens[2].range, (SearchTextTokenizer::Range{6, 8}));
}

TEST(SearchTokenizer, IndexFormJoinsKeysWithSingleSpaces)
{
    const SearchTextTokenizer tokenizer;
    EXPECT_EQ(tokenizer.indexForm(""), "");
    EXPECT_EQ(tokenizer.indexForm("  Hello,\n\n  World!  "), "hello world");
    // Both spellings reach the same index form, so text written in one script can be found with a
    // query in the other.
    EXPECT_EQ(tokenizer.indexForm("繁體中文"), tokenizer.indexForm("繁体中文"));
}

// The characters 中, U+3400 and U+FA00 stand for the unified ideographs, extension A and the
// compatibility ideographs. Kana, Hangul and the ideographic full stop are common next to Han but
// do not count.
TEST(SearchTokenizer, HanDetectionUsesTheThreeBlocksOnly)
{
    EXPECT_TRUE(containsHanCharacter("abc中"));
    EXPECT_TRUE(containsHanCharacter("\u3400"));
    EXPECT_TRUE(containsHanCharacter("\uFA00"));
    EXPECT_FALSE(containsHanCharacter("abc"));
    EXPECT_FALSE(containsHanCharacter("かなカナ한글。"));
    EXPECT_FALSE(containsHanCharacter("\U00020000"));  // extension B lies outside
}
