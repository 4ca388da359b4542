#include "platform/text/PercentDecoding.h"

#include <gtest/gtest.h>

namespace sorvane::platform {
namespace {

struct DecodingCase {
    const char* input;
    std::optional<std::string> expected;
};

TEST(PercentDecodingTest, DecodesWellFormedEscapesAndRefusesTheRest) {
    const DecodingCase cases[] = {
        {"plain/path", "plain/path"},
        {"my%20notes.md", "my notes.md"},
        {"%e4%B8%AD", "\xE4\xB8\xAD"},  // either case of hex digits
        {"100%25", "100%"},
        {"", ""},
        {"%", std::nullopt},
        {"a%2", std::nullopt},
        {"%zz", std::nullopt},
        {"%FF", std::nullopt},      // a lone byte that is not UTF-8
        {"%C0%AF", std::nullopt},   // an overlong "/"
        {"%00", std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentDecodedUtf8(c.input), c.expected) << c.input;
    }
}

}  // namespace
}  // namespace sorvane::platform
