/*
 * Checks which Markdown the page hands over for a text selection, both through
 * window.Velmora.markdownForSelection() and through the real copy command. kArticle ties its
 * blocks to line ranges of kSource, and withSelection() joins a selection script and a follow-up
 * script into one expression for the page to evaluate. The suite setup loads the page once, so
 * tests of a suite share the document and window.Velmora.source, and one that changes the source
 * must put it back. A second fixture loads its own article and copies with the source removed.
 */
#include "PageScriptFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace sorvane::test {
namespace {

const char* kSource = "# Title\n\nFirst para\ncontinues.\n\nSecond para.\n\n[ref]: https://example.org";

// What the formatter would write for kSource: the reference definition
// renders nothing.
const char* kArticle =
    "<h1 data-source-line=\"1\" data-source-start=\"1\" data-source-end=\"1\">Title</h1>"
    "<p data-source-line=\"3\" data-source-start=\"3\" data-source-end=\"4\">First para\ncontinues.</p>"
    "<p data-source-line=\"6\" data-source-start=\"6\" data-source-end=\"6\">Second para.</p>";

// A null expected value means the selection yields no Markdown. Offsets count characters of the
// rendered text: in "First para\ncontinues." 11 is the start of "continues." and 21 the end.
struct SelectionCase {
  std::string name;
  std::string select;  // script that sets the window's selection
  nlohmann::json expected;
  friend void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }
};

// Helpers available to the selection scripts: B(i) is the i-th block of the
// article, T(i) its first text node.
const std::vector<SelectionCase> kSelectionCases = {
    {"InsideOneParagraph", "range(T(1), 0, T(1), 5)", nullptr},
    {"CollapsedSelection", "range(T(1), 3, T(1), 3)", nullptr},
    {"OneWholeParagraph", "contents(B(1))", "First para\ncontinues."},
    {"LastBlockCarriesTheTrailingDefinitions", "contents(B(2))", "Second para.\n\n[ref]: https://example.org"},
    {"WholeFirstBlockStartsAtLineOne", "contents(B(0))", "# Title"},
    {"MiddleOfOneBlockToTheEndOfTheNext", "range(T(0), 2, T(1), 21)", "tle\n\nFirst para\ncontinues."},
    {"MiddleOfOneBlockIntoTheNext", "range(T(1), 11, T(2), 6)", "continues.\n\nSecond"},
    {"HeadingThroughParagraph", "range(T(0), 0, T(1), 21)", "# Title\n\nFirst para\ncontinues."},
    {"EverythingIncludingTrailingDefinitions", "contents(document.body)",
     "# Title\n\nFirst para\ncontinues.\n\nSecond para.\n\n[ref]: https://example.org"},
    {"OutsideTheArticle", "contents(document.getElementById('outside'))", nullptr},
};

class CopyAsMarkdownTest : public PageScriptFixture<::testing::TestWithParam<SelectionCase>> {
protected:
  static void SetUpTestSuite() {
    // The static function here hides the base one, so the base setup runs only through this call.
    PageScriptFixture::SetUpTestSuite();
    load({.article = kArticle,
          .source = kSource,
          .extraHead = "<script>document.addEventListener('DOMContentLoaded', () => {"
                       " const d = document.createElement('div'); d.id = 'outside'; d.textContent = 'aside';"
                       " document.body.appendChild(d); });</script>"});
  }
  // The old selection is cleared before select runs with the helpers in scope. The then script
  // needs its own return, or the whole expression gives undefined.
  static std::string withSelection(const std::string& select, const std::string& then) {
    return "(() => { const blocks = () => document.querySelectorAll('.markdown-body [data-source-line]');"
           " const B = i => blocks()[i]; const T = i => B(i).firstChild;"
           " const s = window.getSelection(); s.removeAllRanges(); const r = document.createRange();"
           " const range = (a, x, b, y) => { r.setStart(a, x); r.setEnd(b, y); s.addRange(r); };"
           " const contents = n => { r.selectNodeContents(n); s.addRange(r); };"
           " " + select + "; " + then + " })()";
  }
};

TEST_P(CopyAsMarkdownTest, GivesTheSourceOfTheSelectedBlocks) {
  EXPECT_EQ(host().eval(withSelection(GetParam().select, "return window.Velmora.markdownForSelection();")),
            GetParam().expected);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Selections, CopyAsMarkdownTest, ::testing::ValuesIn(kSelectionCases),
                         [](const auto& info) { return info.param.name; });

// The real copy command: the page's listener fills the plain-text flavour.
TEST_F(CopyAsMarkdownTest, TheCopyCommandPutsTheMarkdownOnTheClipboard) {
  // The copy event bubbles up to window, so this listener reads what listeners nearer the
  // selection have already stored. execCommand dispatches the event before it returns, so seen is
  // set in time.
  const std::string script = withSelection(
      "contents(B(1))",
      "let seen = null;"
      " const listen = e => { seen = e.clipboardData.getData('text/plain'); };"
      " window.addEventListener('copy', listen);"
      " document.execCommand('copy');"
      " window.removeEventListener('copy', listen);"
      " return seen;");
  EXPECT_EQ(host().eval(script), "First para\ncontinues.");
}

// The page's source lines are the parser's: a CR LF pair or a lone CR (old
// Mac files) ends a line as a LF does, and no CR is left in a copied line.
TEST_F(CopyAsMarkdownTest, LinesEndWhereTheParserEndsThem) {
  struct Case {
    const char* name;
    const char* lineEnd;
  };
  for (const Case& c : {Case{"CR LF", "\r\n"}, Case{"lone CR", "\r"}}) {
    SCOPED_TRACE(c.name);
    std::string source = kSource;
    // The search resumes behind the whole replacement, because CR LF itself contains an LF. The
    // first LF, at 7, becomes 7 and 8, and the search goes on at 9; from 8 it would find the same
    // LF forever.
    for (std::size_t at = source.find('\n'); at != std::string::npos; at = source.find('\n', at + std::strlen(c.lineEnd)))
      source.replace(at, 1, c.lineEnd);
    // dump() turns the text into a quoted literal with its line ends escaped, so it can stand
    // inside the script.
    const std::string use = "window.Velmora.source = " + nlohmann::json(source).dump() + ";";
    const std::string restore = "window.Velmora.source = " + nlohmann::json(kSource).dump() + ";";
    // The result is held in m so that the shared source is restored before the script returns.
    EXPECT_EQ(host().eval(withSelection(use + "contents(B(1))", "const m = window.Velmora.markdownForSelection(); " +
                                                                     restore + " return m;")),
              "First para\ncontinues.");
    EXPECT_EQ(host().eval(withSelection(use + "contents(B(2))", "const m = window.Velmora.markdownForSelection(); " +
                                                                     restore + " return m;")),
              "Second para.\n\n[ref]: https://example.org");
  }
}

class CopyWithoutSourceTest : public PageScriptFixture<> {};

// Without Markdown to copy, the copy still leaves out the code block's
// header (its language label and buttons).
TEST_F(CopyWithoutSourceTest, TheCopiedTextLeavesOutTheButtons) {
  load({.article = "<p>before</p><pre data-code-language=\"sh\"><code>ls -la</code></pre><p>after</p>"});
  const std::string script =
      "(() => { window.Velmora.source = undefined;"
      " const s = getSelection(); s.removeAllRanges(); const r = document.createRange();"
      " r.selectNodeContents(document.querySelector('.markdown-body')); s.addRange(r);"
      " let seen = null; const listen = e => { seen = e.clipboardData.getData('text/plain'); };"
      " window.addEventListener('copy', listen); document.execCommand('copy');"
      " window.removeEventListener('copy', listen); return seen; })()";
  // Had no copy event arrived, seen would be null and this conversion to a string would throw.
  const std::string copied = host().eval(script);
  EXPECT_NE(copied.find("ls -la"), std::string::npos) << copied;
  EXPECT_NE(copied.find("after"), std::string::npos) << copied;
  // The article has "sh" only in the language attribute, not in its text, so finding it here would
  // mean that the header's label was copied.
  EXPECT_EQ(copied.find("sh"), std::string::npos) << copied;
}

}  // namespace
}  // namespace sorvane::test
