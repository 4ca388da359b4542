/*
 * Exercises a script that reports the pointer's page position while a flag on the window is set,
 * and that decides what a right click shows. The tests dispatch made-up events inside the page and
 * then read the messages that reached the host, by kind. Position reports wait for an animation
 * frame, so those tests settle before they count; the menu tests read the answer straight after
 * the click.
 */
#include "WebKitTestHost.h"
#include "preview/scripts/PreviewScripts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace sorvane::test {
namespace {

class PointerTrackingTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The script is given to the host as a user script, so it is there for each page that SetUp
    // loads. A new page also starts without the tracking flag.
    host_ = std::make_unique<WebKitTestHost>(
        WebKitTestHost::Options{.userScripts = {preview::PreviewScripts::pointerTrackingScript()}});
  }
  static void TearDownTestSuite() { host_.reset(); }
  void SetUp() override {
    ASSERT_TRUE(host_->loadHTML(
        "<!DOCTYPE html><html><head><base href=\"md-asset:///doc/\"></head><body style=\"margin: 0\">"
        "<div id=\"outside\">outside</div><article class=\"markdown-body\"><p id=\"text\">plain text</p>"
        "<p><a id=\"link\" href=\"other.md#part\"><span>link</span></a></p><div style=\"height: 3000px\"></div>"
        "</article></body></html>"));
    // Leaves only messages caused by the test itself.
    host_->clearMessages();
  }
  // The events carry clientY 10, 20 and so on up to 10 × times, whatever the element's real place.
  // They are sent in one script run, so no frame can come between them.
  static void moveOver(const std::string& id, int times) {
    host_->eval("for (let i = 1; i <= " + std::to_string(times) +
                "; i++) document.getElementById('" + id +
                "').dispatchEvent(new PointerEvent('pointermove', { bubbles: true, clientY: 10 * i })); true");
  }
  static void settle() {
    // The first frame lets a report already scheduled for it run; the second sets the flag once
    // that frame is over. The flag is cleared first because an earlier call may have left it true.
    host_->eval("window.__settled = false; requestAnimationFrame(() => requestAnimationFrame(() => "
                "{ window.__settled = true; })); true");
    ASSERT_TRUE(host_->waitForScript("window.__settled"));
    host_->flushMessages();
  }
  // Takes a script expression, not an id. dispatchEvent returns false when a handler cancelled the
  // event, so false means that the web view's own menu is held back and true that it may open.
  // Without cancelable the answer would be true in any case.
  static nlohmann::json rightClick(const std::string& target) {
    return host_->eval("(() => { const t = " + target +
                       "; return t.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })); "
                       "})()");
  }
  static inline std::unique_ptr<WebKitTestHost> host_;
};

TEST_F(PointerTrackingTest, NothingIsReportedWhileTrackingIsOff) {
  // First with the flag never set, then with it set to false.
  moveOver("text", 5);
  host_->eval("window.velmoraPointerTracking = false; true");
  moveOver("text", 5);
  settle();
  EXPECT_TRUE(host_->messagesOfKind("pointerPosition").empty());
}

TEST_F(PointerTrackingTest, ReportsTheLatestPageYOncePerFrame) {
  host_->eval("window.velmoraPointerTracking = true; window.scrollTo(0, 100); true");
  moveOver("text", 8);
  settle();
  const auto reports = host_->messagesOfKind("pointerPosition");
  ASSERT_EQ(reports.size(), 1u);
  // The last of the eight moves has clientY 80, and the page is scrolled by 100: 80 + 100 = 180.
  EXPECT_EQ(reports[0]["value"], 180);
}

TEST_F(PointerTrackingTest, MovesOutsideTheArticleAreIgnored) {
  host_->eval("window.velmoraPointerTracking = true; true");
  moveOver("outside", 3);
  settle();
  EXPECT_TRUE(host_->messagesOfKind("pointerPosition").empty());
}

TEST_F(PointerTrackingTest, ALinkOpensTheApplicationsMenuWithItsResolvedURL) {
  // The click lands on the span, so the script has to find the link around it.
  EXPECT_EQ(rightClick("document.querySelector('#link span')"), false);
  const auto menus = host_->messagesOfKind("linkContextMenu");
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0]["url"], "md-asset:///doc/other.md#part");
}

TEST_F(PointerTrackingTest, PlainTextShowsNoMenuUnlessTextIsSelected) {
  EXPECT_EQ(rightClick("document.getElementById('text')"), false);
  host_->eval("getSelection().selectAllChildren(document.getElementById('text')); true");
  EXPECT_EQ(rightClick("document.getElementById('text')"), true);
  EXPECT_TRUE(host_->messagesOfKind("linkContextMenu").empty());
}

}  // namespace
}  // namespace sorvane::test
