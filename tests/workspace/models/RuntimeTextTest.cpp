/*
 * Pins two text helpers with tables of cases: one strips white space from the ends of UTF-8 text,
 * the other keeps a given number of leading characters as a reader counts them.
 */
#include "workspace/models/detail/RuntimeText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane::workspace::detail {
namespace {

std::string repeated(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

TEST(RuntimeTextTest, TrimmingRemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    struct Case {
        std::string name, text, expected;
    };
    // An ill-formed byte turns into U+FFFD, which is not white space, so the space after it counts
    // as inner and stays.
    const std::vector<Case> cases{
        {"ascii", " \t\r\n a b \n", "a b"},
        {"ideographic space and no-break space", "\u3000\u00a0文字\u2029\u3000", "文字"},
        {"inner white space stays", "甲\n\n乙", "甲\n\n乙"},
        {"only white space", "\u2028 \u0085", ""},
        {"ill-formed bytes become replacements", "\xff 文", "\xEF\xBF\xBD 文"},
    };
    for (const auto& c : cases) EXPECT_EQ(trimmedWhiteSpace(c.text), c.expected) << c.name;
}

TEST(RuntimeTextTest, CutsCountUserPerceivedCharacters) {
    struct Case {
        std::string name, text;
        std::size_t count;
        std::string expected;
    };
    const std::string flag = "\U0001F1E8\U0001F1F3";  // two code points, one character
    const std::string accented = "e\u0301";             // e with a combining acute
    const std::vector<Case> cases{
        {"shorter text stays whole", "abc", 4, "abc"},
        {"exact length stays whole", "abc", 3, "abc"},
        {"Chinese by characters, not bytes", repeated("文", 5), 3, repeated("文", 3)},
        {"a flag is one character", repeated(flag, 4001), 4000, repeated(flag, 4000)},
        {"combining marks stay with their letter", repeated(accented, 3), 2, repeated(accented, 2)},
        {"zero keeps nothing", "abc", 0, ""},
    };
    // A flag takes 8 bytes, so the 4001-flag case compares about 32,000 bytes; EXPECT_TRUE reports
    // the case name without printing both strings.
    for (const auto& c : cases) EXPECT_TRUE(firstCharacters(c.text, c.count) == c.expected) << c.name;
}

}  // namespace
}  // namespace sorvane::workspace::detail
