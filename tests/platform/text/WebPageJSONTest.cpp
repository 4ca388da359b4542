/*
 * Parses JSON text written by a page and compares it with the value the host should get, mainly
 * where an escape names half of a surrogate pair.
 */
#include "platform/text/WebPageJSON.h"

#include <gtest/gtest.h>

namespace sorvane::platform {
namespace {

struct ResultCase {
    const char* name;
    const char* text;      // the JSON text a page wrote
    nlohmann::json value;  // what the host reads from it
};

// GoogleTest finds this through the type's namespace when it prints a parameter, so it has to stay
// beside the struct.
void PrintTo(const ResultCase& c, std::ostream* out) { *out << c.name; }

class WebPageJSON : public testing::TestWithParam<ResultCase> {};

TEST_P(WebPageJSON, Reads) { EXPECT_EQ(parseWebPageJSON(GetParam().text), GetParam().value); }

// In the row of two highs, the first has no partner and becomes U+FFFD, while the second pairs
// with the low. An escaped backslash before "ud800" is plain text and stays. Text that is not JSON
// gives null.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebPageJSON,
    testing::Values(
        ResultCase{"plain", R"({"html":"<p>a</p>","n":[1,2]})", {{"html", "<p>a</p>"}, {"n", {1, 2}}}},
        ResultCase{"pair", R"({"t":"\ud83d\ude00"})", {{"t", "\xF0\x9F\x98\x80"}}},
        ResultCase{"lone_high", R"({"t":"a\ud800b"})", {{"t", "a\xEF\xBF\xBD" "b"}}},
        ResultCase{"lone_low", R"({"t":"\uDC00"})", {{"t", "\xEF\xBF\xBD"}}},
        ResultCase{"high_at_end", R"(["x\ud800"])", {"x\xEF\xBF\xBD"}},
        ResultCase{"two_highs_then_low", R"(["\ud800\ud83d\ude00"])", {"\xEF\xBF\xBD\xF0\x9F\x98\x80"}},
        ResultCase{"escaped_backslash", R"(["\\ud800", "\ud800"])", {"\\ud800", "\xEF\xBF\xBD"}},
        ResultCase{"in_a_key", R"({"\ud800":1})", {{"\xEF\xBF\xBD", 1}}},
        ResultCase{"not_json", "{", nullptr}, ResultCase{"not_json_with_half", R"({"\ud800")", nullptr}),
    [](const testing::TestParamInfo<ResultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::platform
