/*
 * Checks where the search for bare http and https addresses begins and ends each link, and how a
 * looser yes-or-no check answers for text that might hold one. Both are table tests: a struct
 * holds one row, the fixture hands it to the TEST_P body, and INSTANTIATE_TEST_SUITE_P lists the
 * rows. The second check may say yes to text in which the first links nothing, for instance a
 * scheme stuck to a letter before it.
 */
#include "render/BareURLs.h"

#include <gtest/gtest.h>

namespace sorvane::render {
namespace {

struct DetectCase {
    // Becomes part of the test's name, so GoogleTest needs it unique within the table and made of
    // ASCII letters, digits and underscores.
    const char* name;
    std::string text;
    // Expected addresses in text order; an empty list states that nothing may be linked.
    std::vector<std::string> linked;
};

class FindBareURLsTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(FindBareURLsTest, EndsWhereGitHubAutolinksEnd)
{
    std::vector<std::string> found;
    for (const auto& m : findBareURLs(GetParam().text)) {
        EXPECT_EQ(m.absoluteURL, GetParam().text.substr(m.begin, m.end - m.begin));
        found.push_back(m.absoluteURL);
    }
    EXPECT_EQ(found, GetParam().linked);
}

// Expected ends as `cmark-gfm -e autolink` (0.29.0.gfm.6) draws them for the
// same texts: the http(s) autolink examples of the GitHub Flavored Markdown
// spec and its www. examples
// written with a scheme.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindBareURLsTest,
    ::testing::Values(
        DetectCase{"plain", "http://commonmark.org", {"http://commonmark.org"}},
        DetectCase{"balanced_parenthesis_kept", "(Visit https://encrypted.google.com/search?q=Markup+(business))",
                   {"https://encrypted.google.com/search?q=Markup+(business)"}},
        DetectCase{"path_then_words", "Visit https://www.commonmark.org/help for more information.",
                   {"https://www.commonmark.org/help"}},
        DetectCase{"trailing_full_stop", "Visit http://www.commonmark.org.", {"http://www.commonmark.org"}},
        DetectCase{"inner_full_stop_kept", "Visit http://www.commonmark.org/a.b.", {"http://www.commonmark.org/a.b"}},
        DetectCase{"unbalanced_parentheses_dropped", "http://www.google.com/search?q=Markup+(business)))",
                   {"http://www.google.com/search?q=Markup+(business)"}},
        DetectCase{"parenthesis_inside_kept", "http://www.google.com/search?q=(business))+ok",
                   {"http://www.google.com/search?q=(business))+ok"}},
        DetectCase{"ampersand_query", "http://www.google.com/search?q=commonmark&hl=en",
                   {"http://www.google.com/search?q=commonmark&hl=en"}},
        DetectCase{"entity_like_end_dropped", "http://www.google.com/search?q=commonmark&hl;",
                   {"http://www.google.com/search?q=commonmark"}},
        DetectCase{"semicolon_after_address", "Visit https://example.com; then", {"https://example.com"}},
        DetectCase{"semicolons_then_full_stop", "x https://e.com/a;;.", {"https://e.com/a"}},
        DetectCase{"semicolon_inside_kept", "x https://e.com/a;b y", {"https://e.com/a;b"}},
        // Trimming stays linear however many closing parentheses follow.
        DetectCase{"many_unbalanced_parentheses", "x https://e.com/(a)" + std::string(200000, ')'),
                   {"https://e.com/(a)"}},
        DetectCase{"less_than_ends", "http://www.commonmark.org/he<lp", {"http://www.commonmark.org/he"}},
        DetectCase{"underscore_in_subdomain", "http://foo_bar.example.com/x", {"http://foo_bar.example.com/x"}},
        DetectCase{"underscore_in_last_labels", "http://a.foo_bar.com/x", {}},
        DetectCase{"port_and_comma", "https://localhost:8080/p?x=1,", {"https://localhost:8080/p?x=1"}},
        DetectCase{"after_letter_not_linked", "xhttp://e.com", {}},
        DetectCase{"scheme_only", "http://", {}},
        DetectCase{"unicode_host_and_path", "\xC3\x9C https://\xE4\xBE\x8B\xE3\x81\x88.jp/\xE3\x83\x91\xE3\x82\xB9!",
                   {"https://\xE4\xBE\x8B\xE3\x81\x88.jp/\xE3\x83\x91\xE3\x82\xB9"}},
        DetectCase{"two_addresses", "a https://x.org and (http://y.org)", {"https://x.org", "http://y.org"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct GateCase {
    const char* text;
    // With true, an ampersand or a backslash is enough for a yes, since a character reference can
    // hide part of the scheme: &#104;ttp reads as http.
    bool includingEscapes;
    bool expected;
};

class MayContainBareURLTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(MayContainBareURLTest, QuickTest)
{
    EXPECT_EQ(mayContainBareURL(GetParam().text, GetParam().includingEscapes), GetParam().expected);
}

// The letters http count in either case and anywhere, even after another letter. The row hhttp
// needs a search that tries again from the second h, and the last two rows pin the end of the
// text, where four letters match and three do not.
INSTANTIATE_TEST_SUITE_P(Cases, MayContainBareURLTest,
                         ::testing::Values(GateCase{"xHtTpz", false, true}, GateCase{"htp", false, false},
                                           GateCase{"ht tp", false, false}, GateCase{"a&b", true, true},
                                           GateCase{"a&b", false, false}, GateCase{"a\\b", true, true},
                                           GateCase{"hhttp", false, true}, GateCase{"", true, false},
                                           GateCase{"a http", false, true}, GateCase{"a htt", false, false}));

}  // namespace
}  // namespace sorvane::render
