#include "platform/text/Graphemes.h"

#include <gtest/gtest.h>

namespace sorvane::platform {
namespace {

struct GraphemeCase {
    const char* name;
    std::string text;
    std::size_t count;
};

class GraphemeCountTest : public ::testing::TestWithParam<GraphemeCase> {};

TEST_P(GraphemeCountTest, CountsUserPerceivedCharacters)
{
    const auto& c = GetParam();
    EXPECT_EQ(graphemeCount(c.text), c.count);
    const auto bounds = graphemeBoundaries(c.text);
    ASSERT_EQ(bounds.size(), c.count + 1);
    EXPECT_EQ(bounds.front(), 0u);
    EXPECT_EQ(bounds.back(), c.text.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GraphemeCountTest,
    ::testing::Values(GraphemeCase{"empty", "", 0}, GraphemeCase{"ascii", "abc", 3},
                      GraphemeCase{"crlf_is_one", "a\r\nb", 3},
                      GraphemeCase{"combining_accent", "e\xCC\x81", 1},
                      GraphemeCase{"zwj_family", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1},
                      GraphemeCase{"flag_pair", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1},
                      GraphemeCase{"chinese", "\xE4\xB8\xAD\xE6\x96\x87", 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::platform
