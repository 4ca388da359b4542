/*
 * Loads a page in a live web view, applies the generated style script twice with the same CSS and
 * once with different CSS, and counts the DOM changes in between.
 */
#include "PageScriptFixture.h"
#include "render/settings/StyleElementScript.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvane::test {
namespace {

class StyleElementScriptTest : public PageScriptFixture<> {};

// The preview sends the same style after every update; a page that already
// holds it must not be restyled.
TEST_F(StyleElementScriptTest, WritesTheStyleOnlyWhenItChanges) {
  load({.article = "<p>text</p>"});
  const std::string red = preview::styleElementReplacementScript("xqv-test-style", "p { color: red; }");
  host().eval(red + " true");
  // The observer starts after the first write, so it counts only later changes. Each script ends
  // in true to give eval a plain value.
  host().eval("window.__styleWrites = 0; new MutationObserver(list => { window.__styleWrites += list.length; })"
              ".observe(document.getElementById('xqv-test-style'), { childList: true, characterData: true,"
              " subtree: true }); true");
  host().eval(red + " true");
  EXPECT_EQ(host().eval("window.__styleWrites"), 0);
  EXPECT_EQ(host().eval("getComputedStyle(document.querySelector('p')).color"), "rgb(255, 0, 0)");

  // Different text must change the existing element: the colour turns blue, yet the id still
  // matches one element.
  host().eval(preview::styleElementReplacementScript("xqv-test-style", "p { color: blue; }") + " true");
  ASSERT_TRUE(host().waitForScript("window.__styleWrites > 0"));
  EXPECT_EQ(host().eval("getComputedStyle(document.querySelector('p')).color"), "rgb(0, 0, 255)");
  EXPECT_EQ(host().eval("document.querySelectorAll('#xqv-test-style').length"), 1);
}

}  // namespace
}  // namespace sorvane::test
