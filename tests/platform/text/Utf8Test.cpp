/*
 * Checks UTF-8 validation, repair, offset conversion and the encoding of single characters. The
 * repair table ties two functions together: repaired text must pass the validator, and the
 * validator must accept exactly those inputs that repair leaves unchanged. The offset tests share
 * one mixed string whose characters take one to four bytes, so byte and UTF-16 positions drift
 * apart along it.
 */
#include "platform/text/Utf8.h"

#include <gtest/gtest.h>

namespace sorvane::platform {
namespace {

struct SanitizeCase {
    const char* name;
    // A std::string and not a C string, because one row holds a NUL in the middle and needs its
    // length of 3.
    std::string input;
    std::string expected;
};

const std::string R = "\xEF\xBF\xBD";

class SanitizeUtf8Test : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeUtf8Test, ReplacesEachMaximalSubpart)
{
    const auto& c = GetParam();
    const std::string out = sanitizeUtf8(c.input);
    EXPECT_EQ(out, c.expected);
    EXPECT_TRUE(isValidUtf8(out));
    EXPECT_EQ(isValidUtf8(c.input), c.input == c.expected);
}

// A sequence that starts well but breaks off becomes one replacement: E4 B8 before "x" gives one.
// When the second byte can never follow the lead, as in ED A0 80, every byte is replaced by
// itself, giving three. Some literals are split because a hex escape would swallow a following
// letter such as "b".
INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeUtf8Test,
    ::testing::Values(
        SanitizeCase{"ascii", "plain text", "plain text"},
        SanitizeCase{"multibyte", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        SanitizeCase{"nul_kept", std::string("a\0b", 3), std::string("a\0b", 3)},
        SanitizeCase{"lone_continuation", "a\x80" "b", "a" + R + "b"},
        SanitizeCase{"two_continuations", "\x80\x80", R + R},
        SanitizeCase{"overlong_slash", "\xC0\xAF", R + R},
        SanitizeCase{"surrogate", "\xED\xA0\x80", R + R + R},
        SanitizeCase{"above_max", "\xF4\x90\x80\x80", R + R + R + R},
        SanitizeCase{"truncated_three_byte", "\xE4\xB8" "x", R + "x"},
        SanitizeCase{"truncated_at_end", "ok\xF0\x9F\x98", "ok" + R},
        SanitizeCase{"ff_byte", "\xFF", R},
        SanitizeCase{"latin1_text", "caf\xE9!", "caf" + R + "!"}),
    [](const auto& info) { return std::string(info.param.name); });

// Long ASCII runs are checked a word at a time: a bad byte at any position
// after them, or a sequence cut at the end, still counts.
TEST(IsValidUtf8Test, FindsBadBytesAfterAsciiRunsOfAnyLength)
{
    // Runs of 0 to 19 put the bad byte at every position of an eight-byte word at least twice.
    for (std::size_t run = 0; run < 20; ++run) {
        const std::string ascii(run, 'a');
        EXPECT_TRUE(isValidUtf8(ascii + "\xC3\xA9" + ascii)) << run;
        EXPECT_FALSE(isValidUtf8(ascii + "\xFF" + ascii)) << run;
        EXPECT_FALSE(isValidUtf8(ascii + "\xE4\xB8")) << run;
        EXPECT_FALSE(isValidUtf8(ascii + "\x80" + std::string(8, 'b'))) << run;
    }
}

struct OffsetCase {
    const char* name;
    std::string text;
    std::size_t utf16;
    std::size_t byte;
};

class Utf16OffsetTest : public ::testing::TestWithParam<OffsetCase> {};

// The round trip holds only for offsets on character boundaries; offsets inside a character are
// covered by the clamp test below.
TEST_P(Utf16OffsetTest, ConvertsBothWays)
{
    const auto& c = GetParam();
    EXPECT_EQ(utf8OffsetFromUtf16(c.text, c.utf16), c.byte);
    EXPECT_EQ(utf16OffsetFromUtf8(c.text, c.byte), c.utf16);
}

// "a" 1 byte/1 unit, "é" 2/1, "中" 3/1, "😀" 4/2.
const std::string mixed = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z";

// The position after the emoji adds up as 1+1+1+2 = 5 units and 1+2+3+4 = 10 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16OffsetTest,
    ::testing::Values(OffsetCase{"start", mixed, 0, 0}, OffsetCase{"after_ascii", mixed, 1, 1},
                      OffsetCase{"after_two_byte", mixed, 2, 3}, OffsetCase{"after_three_byte", mixed, 3, 6},
                      OffsetCase{"after_pair", mixed, 5, 10}, OffsetCase{"end", mixed, 6, 11}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf16OffsetClampTest, OutOfRangeAndInsideCharacters)
{
    EXPECT_EQ(utf16Length(mixed), 6u);
    EXPECT_EQ(utf8OffsetFromUtf16(mixed, 99), mixed.size());
    EXPECT_EQ(utf16OffsetFromUtf8(mixed, 99), 6u);
    // Inside the surrogate pair: the emoji's start.
    EXPECT_EQ(utf8OffsetFromUtf16(mixed, 4), 6u);
    // A byte inside "中" counts as its start.
    EXPECT_EQ(utf16OffsetFromUtf8(mixed, 4), 2u);
}

TEST(Utf8CodecTest, DecodeAndEncodeRoundTrip)
{
    std::string out;
    // decodeUtf8 moves this index past the character it reads. The loop has no step of its own, so
    // it ends only because of that.
    std::size_t i = 0;
    while (i < mixed.size()) appendUtf8(out, decodeUtf8(mixed, i));
    EXPECT_EQ(out, mixed);
}

}  // namespace
}  // namespace sorvane::platform
