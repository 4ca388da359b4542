/*
 * Pins the exact output of rewritingWikiLinks, which turns [[target|label]] into a Markdown link
 * whose address holds the percent-encoded target. One parameterised test compares the output with
 * a table of golden strings. The table covers encoding, the places where brackets must stay as
 * they are, and input without wiki links; a separate test passes a stop token.
 */
#include "workspace/library/discovery/WikiLinkRewriting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane::workspace {
namespace {

struct RewriteCase {
    const char* name;
    std::string input;
    std::string expected;
};

class WikiLinkRewritingTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(WikiLinkRewritingTest, GivesTheGoldenBytes)
{
    EXPECT_EQ(rewritingWikiLinks(GetParam().input), GetParam().expected);
}

// Only the address is percent-encoded: for a#b%c (d) the label stays as typed while the target
// becomes a%23b%25c%20%28d%29. A backslash in a label is doubled. The NUL row gives explicit
// lengths because a std::string built from a plain literal would end at the first NUL: 9 bytes go
// in, and 4 untouched bytes plus a 32-byte link make 36.
const std::vector<RewriteCase> kRewriteCases = {
    {"TargetAndLabel", "Read [[my note|see]] now.", "Read [see](md-asset:///__quarlo-note/my%20note) now."},
    {"HashPercentAndParentheses", "[[a#b%c (d)]]",
     "[a#b%c (d)](md-asset:///__quarlo-note/a%23b%25c%20%28d%29)"},
    {"QueryAndAngles", "[[x?y < z >|l]]", "[l](md-asset:///__quarlo-note/x%3Fy%20%3C%20z%20%3E)"},
    {"PathCharactersStayLiteral", "[[a/b-c._~!$&'*+,;=:@]]",
     "[a/b-c._~!$&'*+,;=:@](md-asset:///__quarlo-note/a/b-c._~!$&'*+,;=:@)"},
    {"NonAsciiAsUtf8Bytes", "[[笔记]]", "[笔记](md-asset:///__quarlo-note/%E7%AC%94%E8%AE%B0)"},
    {"BackslashInLabelEscaped", "[[t|a\\b]]", "[a\\\\b](md-asset:///__quarlo-note/t)"},
    {"SeveralOnLines", "[[a]] x [[b]]\n\n[[c|C]]\n",
     "[a](md-asset:///__quarlo-note/a) x [b](md-asset:///__quarlo-note/b)\n\n[C](md-asset:///__quarlo-note/c)\n"},
    {"FrontMatterKeptLineForLine", "---\ntitle: [[not a link]]\ntags: [a, b]\n---\nBody [[x]]\n",
     "---\ntitle: [[not a link]]\ntags: [a, b]\n---\nBody [x](md-asset:///__quarlo-note/x)\n"},
    {"FrontMatterWithCarriageReturns", "+++\r\ntitle = \"t\"\r\n+++\r\n[[x]]\r\n",
     "+++\r\ntitle = \"t\"\r\n+++\r\n[x](md-asset:///__quarlo-note/x)\r\n"},
    {"ExclusionsAndEscapesKept", "`[[code]]` \\[[esc]] ![[embed]] <!-- [[c]] --> [[ok]]",
     "`[[code]]` \\[[esc]] ![[embed]] <!-- [[c]] --> [ok](md-asset:///__quarlo-note/ok)"},
    {"NoWikiLinksUnchanged", "# Title\r\n\r\nplain [link](a.md) text\n`code`", "# Title\r\n\r\nplain [link](a.md) text\n`code`"},
    {"EmptyText", "", ""},
    {"BracketsThatAreNoWikiLink", "[[a\nb]] [[]] [x] ![[y]]", "[[a\nb]] [[]] [x] ![[y]]"},
    {"InvalidUtf8RepairedWithoutWikiLinks", "a\xff b", "a\xEF\xBF\xBD b"},
    {"NulBeforeCodeSpan", std::string("\0`a`[[b]]", 9), std::string("\0`a`[b](md-asset:///__quarlo-note/b)", 36)},
};

INSTANTIATE_TEST_SUITE_P(Cases, WikiLinkRewritingTest, ::testing::ValuesIn(kRewriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The stop is requested before the call, so the outcome does not depend on timing: the text comes
// back with [[b]] unrewritten.
TEST(WikiLinkRewritingStopTest, StoppedRewriteReturnsTheInput)
{
    std::stop_source source;
    source.request_stop();
    const std::string text = "a [[b]] c";
    EXPECT_EQ(rewritingWikiLinks(text, source.get_token()), text);
}

}  // namespace
}  // namespace sorvane::workspace
