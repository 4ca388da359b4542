/*
 * Checks how a text is reduced to a set of distinct lower-case terms, without stop words, single
 * characters or bare numbers. A table gives exact results for short texts, and further tests fix
 * the two caps, 4000 characters read and 256 terms kept. Chinese text is mainly tested for
 * properties of the result.
 */
#include "workspace/library/discovery/TopicTerms.h"

#include "platform/text/Graphemes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane::workspace {
namespace {

using Terms = std::set<std::string>;

struct TermsCase {
    const char* name;
    std::string text;
    Terms expected;
};

class TopicTermsTest : public ::testing::TestWithParam<TermsCase> {};

TEST_P(TopicTermsTest, GivesTheTerms) { EXPECT_EQ(topicTerms(GetParam().text), GetParam().expected); }

// A term needs a letter, so mp3 stays and 2024 goes. Length is counted in visible characters: a
// letter with its combining marks is one and is dropped. Lower-casing follows no Turkish rule, so
// İstanbul keeps its dot as a separate mark and differs from istanbul.
const std::vector<TermsCase> kTermsCases = {
    {"StopWordsAndCase", "The Apple and the Pear", {"apple", "pear"}},
    {"OneLetterAndNumbersDropped", "a b 2024 mp3 x", {"mp3"}},
    {"RepeatedWordOnce", "note note NOTE Note", {"note"}},
    {"Empty", "", {}},
    {"PunctuationAndDigits", "... 12, 3.5 -- !! 2024-01-01", {}},
    {"RootLowerCasingKeepsDottedI", "İstanbul ISTANBUL", {"i̇stanbul", "istanbul"}},
    {"MarksCountAsLetters", "é́ ab", {"ab"}},
    {"FileNameAndExcerpt", "Reading-List café", {"reading", "list", "café"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TopicTermsTest, ::testing::ValuesIn(kTermsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TopicTermsLimitsTest, OnlyTheFirst4000CharactersCount)
{
    // The filler repeats one word, so the cap on terms plays no part. 1330 rounds of three
    // characters make 3990, "early" ends at 3995, and "late" starts after 10000.
    std::string text;
    while (platform::graphemeCount(text) < 3990) text += "ab ";
    text += "early";
    while (platform::graphemeCount(text) < 10000) text += " ";
    text += "late";
    const Terms terms = topicTerms(text);
    EXPECT_TRUE(terms.contains("early"));
    EXPECT_FALSE(terms.contains("late"));
}

TEST(TopicTermsLimitsTest, KeepsTheFirst256Terms)
{
    std::string text;
    std::vector<std::string> words;
    for (int i = 0; i < 300; ++i) {
        std::string word = "w";
        // Writes i in base 26 with the lowest digit first. The size check lets 0 produce a digit
        // too: 0 gives "wa", 25 gives "wz" and 26 gives "wab". The 300 words take 1174 characters,
        // well below the other cap.
        for (int n = i; n > 0 || word.size() == 1; n /= 26) word += static_cast<char>('a' + n % 26);
        words.push_back(word);
        text += word + " ";
    }
    const Terms terms = topicTerms(text);
    EXPECT_EQ(terms.size(), 256u);
    // The words kept are the first in the text, not the first in the set's sorted order.
    for (int i = 0; i < 256; ++i) EXPECT_TRUE(terms.contains(words[static_cast<std::size_t>(i)])) << words[i];
    EXPECT_FALSE(terms.contains(words[256]));
}

// Chinese segmentation is the dictionary's; only its properties are fixed.
void expectTermProperties(const Terms& terms)
{
    EXPECT_LE(terms.size(), 256u);
    for (const auto& term : terms) {
        EXPECT_GE(platform::graphemeCount(term), 2u) << term;
        EXPECT_FALSE(topicStopWords().contains(term)) << term;
    }
}

TEST(TopicTermsChineseTest, WordsWithoutStopWordsOrSingleCharacters)
{
    const Terms terms = topicTerms("我们可以通过这个笔记进行学习。今天天气很好，我去图书馆借了一本关于机器学习的书。");
    expectTermProperties(terms);
    // Without this, an empty result would pass the other checks.
    EXPECT_FALSE(terms.empty());
    EXPECT_FALSE(terms.contains("我们"));
    EXPECT_FALSE(terms.contains("笔记"));
}

TEST(TopicTermsChineseTest, LongChineseTextKeepsItsCaps)
{
    std::string text;
    const std::vector<std::string> words = {"机器", "学习", "图书馆", "天气", "咖啡", "电脑", "程序", "音乐", "电影",
                                            "历史", "地理", "数学", "物理", "化学", "生物", "经济"};
    for (int i = 0; i < 1500; ++i) text += words[static_cast<std::size_t>(i) % words.size()] + "和";
    text += "宇宙飞船";  // far past character 4000
    ASSERT_GT(platform::graphemeCount(text), 4000u);
    const Terms terms = topicTerms(text);
    expectTermProperties(terms);
    EXPECT_FALSE(terms.contains("宇宙飞船"));
    // The dictionary may split the last word, so its first half is looked for as well.
    EXPECT_FALSE(terms.contains("宇宙"));

    std::string many;
    // The 400 pieces come to 4180 characters and differ from one another, so this text goes beyond
    // the character cap and offers more than 256 candidates.
    for (int i = 0; i < 400; ++i) many += "词" + std::to_string(i) + "abc" + std::to_string(i) + "，";
    expectTermProperties(topicTerms(many));
}

}  // namespace
}  // namespace sorvane::workspace
