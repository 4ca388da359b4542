/*
 * Checks that cutting a text after a number of grapheme clusters, the characters a reader sees,
 * agrees with ICU's segmentation of the whole text. One helper compares graphemePrefix and
 * hasAtLeastGraphemes with ICU's boundaries at every count from 0 to two past the end. It runs on
 * a table of chosen texts and then on 300 random mixes.
 */
#include "workspace/library/discovery/detail/TextPrefix.h"

#include "platform/text/Graphemes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace sorvane::workspace::detail {
namespace {

// The prefix of every length must end where ICU's segmentation of the whole
// text puts that boundary, and stop at the text's end.
void expectPrefixesMatchICU(const std::string& text)
{
    // The boundaries include 0 and the text's end, so there is one more of them than clusters.
    // "a\r\nb" has boundaries 0, 1, 3 and 4 and three clusters, and boundaries[2] = 3 is the byte
    // length of the prefix of two.
    const std::vector<std::size_t> boundaries = platform::graphemeBoundaries(text);
    const std::size_t clusters = boundaries.size() - 1;
    for (std::size_t count = 0; count <= clusters + 2; ++count) {
        const std::size_t expected = count < boundaries.size() ? boundaries[count] : text.size();
        ASSERT_EQ(graphemePrefix(text, count).size(), expected) << "count " << count << " of \"" << text << "\"";
        // A count of 0 is true even for an empty text.
        ASSERT_EQ(hasAtLeastGraphemes(text, count), count <= clusters) << "count " << count << " of \"" << text << "\"";
    }
}

struct PrefixCase {
    const char* name;
    std::string text;
};

// GoogleTest calls this to print a parameter; the name is easier to read than raw bytes.
void PrintTo(const PrefixCase& c, std::ostream* out) { *out << c.name; }

class TextPrefixTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(TextPrefixTest, EndsAtICUsBoundaries) { expectPrefixesMatchICU(GetParam().text); }

// Some literals are split because a hex escape takes in all hex digits that follow, so "\x81" and
// "ab" must not be joined. In FlagsPairUp five regional indicators between x and y form two pairs
// and a single one, with boundaries 0, 1, 9, 17, 21 and 22.
const std::vector<PrefixCase> kPrefixCases = {
    {"Empty", ""},
    {"Ascii", "plain words, digits 123 and tabs\there"},
    {"CrLfIsOneCluster", "a\r\nb\r\r\n\n\rc"},
    {"CombiningMarks", "e\xCC\x81" "a\xCC\x81\xCC\x82 x\xCC\xA3"},
    {"MarkAtTheStart", "\xCC\x81" "ab"},
    {"ChineseAndIdeographicMarks", "中文笔记内容。〪〫字"},
    {"EmojiZwjSequence", "a\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB" "b\xE2\x9D\xA4\xEF\xB8\x8F"},
    {"SkinTone", "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD!"},
    {"FlagsPairUp", "x\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xAEy"},
    {"HangulJamo", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8" "a\xEA\xB0\x80\xE1\x86\xA8"},
    {"SpacingMarkAndPrepend", "\xE0\xA4\x95\xE0\xA4\xBF \xD8\x80\xD9\xA1" "a"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextPrefixTest, ::testing::ValuesIn(kPrefixCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Random mixes of the code points above, where pieces begin and end next to
// characters of every break class.
TEST(TextPrefixMixTest, RandomMixesMatchICU)
{
    const std::vector<std::string> pieces = {
        "a", " ", "\n", "\r", "\t", "中", "。", "\xCC\x81", "\xE2\x80\x8D", "\xF0\x9F\x91\xA9",
        "\xF0\x9F\x87\xA9", "\xE1\x84\x80", "\xE1\x85\xA1", "\xEA\xB0\x80", "\xE0\xA4\xBF", "\xD8\x80",
        "\xEF\xB8\x8F", "\xF0\x9F\x8F\xBD", "\xE2\x80\x8B"};
    // The fixed seed and the plain remainder give the same texts on every platform, so a failure
    // can be repeated. The standard distributions do not promise that.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const std::size_t length = 1 + random() % 24;
        for (std::size_t i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
        expectPrefixesMatchICU(text);
    }
}

}  // namespace
}  // namespace sorvane::workspace::detail
