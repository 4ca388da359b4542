/*
 * Checks the calculations and text building behind the diagram popup without opening a window. The
 * layout tests cover size and position on a screen; the page tests follow a diagram's SVG from
 * cleaning to the finished HTML. The full-page test builds its expected policy with the same
 * function that the test before it pins to a literal string. No state is shared, so the tests can
 * run in any order.
 */
#include "document/popups/core/DiagramPage.h"
#include "document/popups/core/DiagramPopupLayout.h"

#include <gtest/gtest.h>

#include <regex>

namespace sorvane::document::popups {
namespace {

TEST(DiagramPopupLayoutTest, ContentIsSixteenByNineAndSizedToTheScreen) {
    // Nine tenths of 1512 is 1360.8, and nine sixteenths of that is 765.45; both go up to the next
    // whole pixel. The tall screen below shows that this is not rounding to nearest, as 506.25
    // becomes 507.
    EXPECT_EQ(diagramContentSize(ScreenFrame{0, 0, 1512, 945}), (PixelSize{1361, 766}));
    // With no screen known the result is what a 1280 by 720 screen would give.
    EXPECT_EQ(diagramContentSize(std::nullopt), (PixelSize{1152, 648}));
    // A tall screen: the width limits.
    EXPECT_EQ(diagramContentSize(ScreenFrame{0, 0, 1000, 2000}), (PixelSize{900, 507}));
    // A degenerate work area still gives a positive size.
    const auto tiny = diagramContentSize(ScreenFrame{0, 0, 0, 0});
    EXPECT_GT(tiny.width, 0);
    EXPECT_GT(tiny.height, 0);
}

TEST(DiagramPopupLayoutTest, CentresInTheWorkAreaAndKeepsTheOriginInside) {
    const ScreenFrame area{100, 50, 1000, 800};
    // Half the spare room is added to the area's own origin: 100 + (1000 - 400) / 2 is 400, and 50
    // + (800 - 200) / 2 is 350. For the larger size the same sum gives -100 and -50, so the origin
    // is held at the area's.
    EXPECT_EQ(centredOrigin({400, 200}, area), (PixelPoint{400, 350}));
    // Larger than the area: its top left edge stays on the area's origin.
    EXPECT_EQ(centredOrigin({1400, 1000}, area), (PixelPoint{100, 50}));
}

struct TitleCase {
    std::optional<std::string> heading;
    std::string expected;
};

TEST(DiagramPageTest, TitleNamesTheHeadingWhenThereIsOne) {
    const TitleCase cases[] = {
        {"Architecture", "Architecture — Mermaid diagram"},
        {"", "Mermaid diagram"},
        {std::nullopt, "Mermaid diagram"},
    };
    // An empty heading counts as none, so no title starts with a bare dash.
    for (const auto& c : cases) EXPECT_EQ(diagramWindowTitle(c.heading), c.expected) << c.expected;
}

TEST(DiagramPageTest, SanitiserTurnsScriptTagsInAnyCaseIntoText) {
    const std::pair<std::string, std::string> cases[] = {
        {"<svg><script>x()</script></svg>", "<svg>&lt;script>x()&lt;/script></svg>"},
        {"<svg><ScRiPt type=\"a\">x()</SCRIPT ></svg>", "<svg>&lt;script type=\"a\">x()&lt;/script ></svg>"},
        {"<svg><text>description</text></svg>", "<svg><text>description</text></svg>"},
        {"<scrip", "<scrip"},
        {"<<SCRIPT<script</script", "<&lt;script&lt;script&lt;/script"},
    };
    // Only a "<" directly before "script" or "/script" is replaced, and the name comes out in
    // lower case. The closing bracket stays, a cut-off "<scrip" is left alone, and so is the word
    // inside "description".
    for (const auto& [input, expected] : cases) EXPECT_EQ(sanitizedSVG(input), expected) << input;
}

TEST(DiagramPageTest, EscapesMarkupCharactersForTheLabel) {
    // The ampersands of the new entities must not be escaped again: "<" gives "&lt;" and not
    // "&amp;lt;".
    EXPECT_EQ(escapedHTML("a&b<c>\"d\"'e'"), "a&amp;b&lt;c&gt;&quot;d&quot;&#39;e&#39;");
}

TEST(DiagramPageTest, PolicyAllowsOnlyTheNoncedScript) {
    EXPECT_EQ(diagramContentSecurityPolicy("N1"),
              "default-src 'none'; script-src 'nonce-N1'; style-src 'unsafe-inline'; img-src data:");
}

TEST(DiagramPageTest, PageCarriesOneNonceInItsPolicyAndOnItsOnlyScript) {
    const std::string nonce = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
    // The SVG brings a script of its own, so the count below fails if it gets through as a tag.
    const auto page = diagramPageHTML("<svg viewBox=\"0 0 10 10\"><script>evil()</script></svg>", nonce);
    EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                        diagramContentSecurityPolicy(nonce) + "\">"),
              std::string::npos);
    EXPECT_NE(page.find("<div class=\"stage\" role=\"img\" aria-label=\"Mermaid diagram\"><svg"), std::string::npos);

    // Matches opening tags only; the cleaned script begins with "&lt;" and is not counted.
    const std::regex scriptTag("<script[^>]*>");
    std::vector<std::string> tags;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), scriptTag); it != std::sregex_iterator(); ++it)
        tags.push_back(it->str());
    // Stops the test here when the count is wrong, since front() needs at least one element.
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags.front(), "<script nonce=\"" + nonce + "\">");
    EXPECT_NE(page.find("&lt;script>evil()&lt;/script>"), std::string::npos);
}

}  // namespace
}  // namespace sorvane::document::popups
