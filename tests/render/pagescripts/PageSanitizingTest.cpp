/*
 * Feeds markup that tries to run script or bring in forbidden elements through the ways an article
 * reaches the page: the first load, an update, and an update that reuses an earlier result. Each
 * case then waits for pending page events and checks both that no script ran and that the
 * article's markup lacks the listed words and still has the part to keep. Further tests cover the
 * script's own text and a page without DOMPurify, which must stay empty.
 */
#include "PageScriptFixture.h"
#include "render/pagescripts/PageScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane::test {
namespace {

struct SanitizingCase {
  std::string name;
  std::string html;
  // Write these in lower case: the markup is lower-cased before the search, so an entry with a
  // capital would never be found and its check would pass for nothing.
  std::vector<std::string> absent;  // must not survive (lower-cased comparison)
  // Compared with the markup as it stands, so case, quotes and attribute order must match what the
  // browser writes out.
  std::string kept;                 // must survive, when not empty
  friend void PrintTo(const SanitizingCase& c, std::ostream* os) { *os << c.name; }
};

// Every vector tries to set window.__xss.
const std::vector<SanitizingCase> kSanitizingCases = {
    {"ImageErrorHandler", "<p><img src=x onerror=\"window.__xss=1\"></p>", {"onerror"}, "<img src=\"x\">"},
    {"JavaScriptLink", "<p><a href=\"javascript:window.__xss=1\">x</a></p>", {"javascript:", "href"}, "<a>x</a>"},
    {"MixedCaseJavaScriptLink", "<p><a href=\"JaVaScRiPt:window.__xss=1\">x</a></p>", {"javascript:", "href"}, ""},
    {"TabInsideScheme", "<p><a href=\"java&#x09;script:window.__xss=1\">x</a></p>", {"script:", "href"}, ""},
    {"LeadingSpaceScheme", "<p><a href=\" javascript:window.__xss=1\">x</a></p>", {"javascript:", "href"}, ""},
    {"VBScriptLink", "<p><a href=\"vbscript:msgbox(1)\">x</a></p>", {"vbscript:"}, ""},
    {"DataLink", "<p><a href=\"data:text/html,&lt;script&gt;window.__xss=1&lt;/script&gt;\">x</a></p>", {"data:"}, ""},
    {"FileLink", "<p><a href=\"file:///etc/passwd\">x</a></p>", {"file:"}, ""},
    {"ScriptInsideSvg", "<svg><script>window.__xss=1</script></svg>", {"<script", "__xss"}, ""},
    {"SvgLinkJavaScript", "<svg><a xlink:href=\"javascript:window.__xss=1\"><text>t</text></a></svg>", {"javascript:"}, ""},
    {"SvgOnload", "<svg onload=\"window.__xss=1\"></svg>", {"onload"}, ""},
    {"IframeSrcdoc", "<iframe srcdoc=\"&lt;script&gt;parent.__xss=1&lt;/script&gt;\"></iframe>", {"iframe", "srcdoc"}, ""},
    {"ObjectAndEmbed", "<object data=\"javascript:window.__xss=1\"></object><embed src=\"javascript:window.__xss=1\">",
     {"<object", "<embed"}, ""},
    {"FormAction", "<form action=\"javascript:window.__xss=1\"><button>go</button></form>", {"<form", "javascript:"},
     "<button>go</button>"},
    {"DetailsToggle", "<details open ontoggle=\"window.__xss=1\"><summary>s</summary>x</details>", {"ontoggle"}, ""},
    {"StyleElementAndAttribute", "<style>p{display:none}</style><p style=\"display:none\">hidden</p>",
     {"<style", "style="}, "<p>hidden</p>"},
    {"BaseAndMeta", "<base href=\"javascript:/\"><meta http-equiv=\"refresh\" content=\"0;url=javascript:window.__xss=1\">",
     {"<base", "<meta"}, ""},
    {"MutationThroughMathML",
     "<math><mtext><table><mglyph><style><img src=x onerror=\"window.__xss=1\"></style></mglyph></table></mtext></math>",
     {"onerror"}, ""},
    {"ScriptElement", "<p>a</p><script>window.__xss=1</script>", {"<script"}, "<p>a</p>"},
    {"CustomAppSchemeLinkKept", "<p><a href=\"obsidian://open?vault=x\">x</a></p>", {}, "href=\"obsidian://open?vault=x\""},
    {"AssetImageKept", "<p><img src=\"md-asset:///doc/a.png\"></p>", {}, "src=\"md-asset:///doc/a.png\""},
    {"TargetKept", "<p><a href=\"https://example.org/\" target=\"_blank\">x</a></p>", {}, "target=\"_blank\""},
};

// Waits until every image has loaded or failed (an error handler that
// survived has then run: it was added before this listener), then for a task
// and two frames, after which queued toggle events have fired too.
void letPageEventsRun(WebKitTestHost& host) {
  host.eval("window.__pageEventsRan = false; Promise.all(Array.from(document.images, (image) => image.complete"
              " ? null : new Promise((done) => { image.addEventListener('load', done); image.addEventListener("
              "'error', done); }))).then(() => setTimeout(() => requestAnimationFrame(() => requestAnimationFrame("
              "() => { window.__pageEventsRan = true; })), 0)); true");
  // A failed assertion ends only this helper; the caller goes on with its own checks.
  ASSERT_TRUE(host.waitForScript("window.__pageEventsRan === true"));
}

class PageSanitizingTest : public PageScriptFixture<::testing::TestWithParam<SanitizingCase>> {
protected:
  // Looks for two separate things: whether a handler or script ran, and whether its markup is
  // still there. The wait comes first, since an error handler on an image fires only after the
  // load has failed.
  void expectSafe(const SanitizingCase& c) {
    letPageEventsRun(host());
    // Each case loads a new page and with it a new window object, so a value set by an earlier
    // case cannot show up here.
    EXPECT_EQ(host().eval("typeof window.__xss"), "undefined");
    std::string html = host().eval("document.querySelector('.markdown-body').innerHTML").get<std::string>();
    std::string lower = html;
    // tolower is undefined for negative values, which bytes outside ASCII can be where char is
    // signed, hence the cast.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const auto& word : c.absent) EXPECT_EQ(lower.find(word), std::string::npos) << word << " in " << html;
    if (!c.kept.empty()) {
      EXPECT_NE(html.find(c.kept), std::string::npos) << html;
    }
  }
};

TEST_P(PageSanitizingTest, ThePopulatedArticleIsSanitised) {
  load({.article = GetParam().html});
  expectSafe(GetParam());
}

// The update path sanitises into a fragment and morphs; it must be as strict.
TEST_P(PageSanitizingTest, AnUpdatedArticleIsSanitised) {
  // The page starts with a harmless article, so the vector can only come in through the update.
  load({.article = "<p data-source-line=\"1\">before</p>"});
  update("<p data-source-line=\"1\">before</p>" + GetParam().html);
  expectSafe(GetParam());
}

// A block unchanged since the last update reuses that update's sanitised
// result; what it reuses must be the sanitised one.
TEST_P(PageSanitizingTest, ABlockKeptAcrossUpdatesStaysSanitised) {
  load({.article = "<p data-source-line=\"1\">before</p>"});
  update("<p data-source-line=\"1\">before</p>" + GetParam().html);
  // The paragraph before the vector is edited and one is added after it, which leaves the vector
  // as the unchanged block in between, the kind whose earlier result is reused.
  update("<p data-source-line=\"1\">edited</p>" + GetParam().html + "<p>after</p>");
  expectSafe(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Vectors, PageSanitizingTest, ::testing::ValuesIn(kSanitizingCases),
                         [](const auto& info) { return info.param.name; });

// A "</script" inside the script's own text would end its element early and
// spill the rest into the page as text.
TEST(PageScriptTextTest, IsOneScriptElement) {
  const std::string& text = render::MarkdownHTML::pageScript();
  ASSERT_EQ(text.rfind("<script>\n", 0), 0u);
  // The first closing tag found must be the one at the very end. The tag has 9 characters, so in a
  // text of 100 it has to start at position 91; an earlier match or anything after the tag fails.
  EXPECT_EQ(text.find("</script"), text.size() - std::string("</script>").size());
}

// Without the sanitiser the page must show nothing rather than fall back to the raw article.
class MissingSanitizerTest : public PageScriptFixture<> {};

TEST_F(MissingSanitizerTest, WithoutDOMPurifyNothingIsRendered) {
  // load still waits for the article's source element to go, so the empty article below is the
  // script's decision and not a page that is still loading.
  load({.article = "<p>text</p><img src=x onerror=\"window.__xss=1\">", .withDOMPurify = false});
  letPageEventsRun(host());
  EXPECT_EQ(host().eval("document.querySelector('.markdown-body').innerHTML"), "");
  EXPECT_EQ(host().eval("typeof window.__xss"), "undefined");
  // Updates are refused in the same way, even for a paragraph with nothing to remove.
  update("<p>again</p>");
  EXPECT_EQ(host().eval("document.querySelector('.markdown-body').innerHTML"), "");
}

}  // namespace
}  // namespace sorvane::test
