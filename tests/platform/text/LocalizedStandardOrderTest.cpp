#include "platform/text/CaseDescription.h"
#include "platform/text/LocalizedStandardOrder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane::platform {
namespace {

int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

TEST(LocalizedStandardOrder, ComparesLikeAFileManager)
{
    struct Case {
        std::string a;
        std::string b;
        int expected;
    };
    const std::vector<Case> cases = {
        {"2 x", "10 x", -1},
        {"a2.md", "A10.md", -1},
        {"note9", "note10", -1},
        {"apple", "Apple", 0},
        {"Banana", "apple", 1},
        {"e", "é", -1},
        {"same", "same", 0},
        {"", "a", -1},
        {"中文", "中文", 0},
        // Ill-formed UTF-8 reads as U+FFFD instead of failing.
        {std::string("a\xff"), std::string("a\xfe"), 0},
    };
    const auto& order = LocalizedStandardOrder::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " | " + c.b);
        EXPECT_EQ(sign(order.compare(c.a, c.b)), c.expected);
        EXPECT_EQ(sign(order.compare(c.b, c.a)), -c.expected);
        EXPECT_EQ(order.less(c.a, c.b), c.expected < 0);
        // Sort keys in plain byte order agree with the comparison.
        EXPECT_EQ(sign(order.sortKey(c.a).compare(order.sortKey(c.b))), c.expected);
    }
}

TEST(CaseDescription, NamesTheCaseAndItsValues)
{
    EXPECT_EQ(CaseDescription("closed").str(), "closed");
    EXPECT_EQ(CaseDescription("database").text("message", "disk I/O error").number("code", 10).str(),
              "database(message: \"disk I/O error\", code: 10)");
    EXPECT_EQ(CaseDescription("invalidRecord").text("id", "").str(), "invalidRecord(id: \"\")");
    EXPECT_EQ(CaseDescription("q").text("t", "say \"hi\" \\ bye").number("n", -1).str(), "q(t: \"say \\\"hi\\\" \\\\ bye\", n: -1)");
}

}  // namespace
}  // namespace sorvane::platform
