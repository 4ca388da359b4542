/*
 * Drives the page script in a web view and checks what it posts to the host when a reader clicks,
 * scrolls or types. A typical test loads an article, clears the messages recorded so far, triggers
 * an event through eval, flushes, and reads the messages of one kind. Clearing after the load
 * matters, since messages left from loading would otherwise be counted. Cases of a suite share one
 * web view but normally load their own page; the key tests share a single page as well. The last
 * suite uses a host without the bridge and expects the same controls to stay off.
 */
#include "PageScriptFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sorvane::test {
namespace {

// The attribute goes in unescaped, so it must not hold a double quote. The box is written
// disabled, which lets a test tell whether the page script enabled it.
std::string taskItem(const std::string& lineAttribute) {
  return "<ul><li class=\"task-list-item\" data-source-line=\"" + lineAttribute +
         "\"><input type=\"checkbox\" class=\"task-list-item-checkbox\" disabled=\"\"> item</li></ul>";
}

struct TaskBoxCase {
  std::string name;
  std::string lineAttribute;
  // Without a value, the click must post nothing at all.
  std::optional<int> postedLine;
  // GoogleTest finds this by argument lookup and prints the case's name in failures instead of its
  // raw bytes.
  friend void PrintTo(const TaskBoxCase& c, std::ostream* os) { *os << c.name; }
};

// Only whole numbers from 1 up count as a line: "1" is posted as 1, while "0", "2.5", "x" and the
// empty text leave the click unreported.
const std::vector<TaskBoxCase> kTaskBoxCases = {
    {"WholeLine", "3", 3},
    {"FirstLine", "1", 1},
    {"LineZero", "0", std::nullopt},
    {"FractionalLine", "2.5", std::nullopt},
    {"NotANumber", "x", std::nullopt},
    {"Empty", "", std::nullopt},
};

class TaskBoxTest : public PageScriptFixture<::testing::TestWithParam<TaskBoxCase>> {};

TEST_P(TaskBoxTest, AClickPostsTheLineAndTheNewState) {
  load({.article = taskItem(GetParam().lineAttribute)});
  // This holds for every case: a box whose line cannot be used is enabled too, and only its
  // message is held back.
  EXPECT_EQ(host().eval("document.querySelector('.task-list-item-checkbox').disabled"), false);
  host().clearMessages();
  host().eval("document.querySelector('.task-list-item-checkbox').click(); true");
  // Flushed before reading, so that an empty list means nothing was posted rather than not
  // delivered yet.
  host().flushMessages();
  const auto posted = host().messagesOfKind("taskCheckbox");
  if (!GetParam().postedLine) {
    EXPECT_TRUE(posted.empty());
    return;
  }
  ASSERT_EQ(posted.size(), 1u);
  // The whole message is compared, so an extra field would fail. The line is a number here,
  // although the attribute it comes from is text.
  EXPECT_EQ(posted[0], nlohmann::json({{"kind", "taskCheckbox"}, {"line", *GetParam().postedLine}, {"checked", true}}));
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Lines, TaskBoxTest, ::testing::ValuesIn(kTaskBoxCases),
                         [](const auto& info) { return info.param.name; });

class TaskBoxUpdateTest : public PageScriptFixture<> {};

// The window answers a click that wrote nothing with the same text again;
// the box must then show the stored state, though the markup is unchanged.
TEST_F(TaskBoxUpdateTest, AnUpdateShowsTheStateTheMarkupGives) {
  load({.article = taskItem("1")});
  host().eval("document.querySelector('.task-list-item-checkbox').click(); true");
  ASSERT_EQ(host().eval("document.querySelector('.task-list-item-checkbox').checked"), true);
  // The click changed the box's checked property but not its checked attribute. Comparing old and
  // new markup finds no difference, so the update has to reset the property itself.
  update(taskItem("1"));
  EXPECT_EQ(host().eval("document.querySelector('.task-list-item-checkbox').checked"), false);

  const std::string ticked = "<ul><li class=\"task-list-item\" data-source-line=\"1\"><input type=\"checkbox\" "
                             "class=\"task-list-item-checkbox\" disabled=\"\" checked=\"\"> item</li></ul>";
  // Now the markup itself carries the tick. It also carries the disabled attribute, which must not
  // switch off the box the page had enabled.
  update(ticked);
  EXPECT_EQ(host().eval("document.querySelector('.task-list-item-checkbox').checked"), true);
  EXPECT_EQ(host().eval("document.querySelector('.task-list-item-checkbox').disabled"), false);
}

class PageReportsTest : public PageScriptFixture<> {
protected:
  // Numbers the paragraphs from 1. The tests that scroll ask for 300 of them to make the page long
  // enough.
  static std::string paragraphs(int count) {
    std::string html;
    for (int i = 1; i <= count; ++i) html += "<p data-source-line=\"" + std::to_string(i) + "\">Paragraph</p>";
    return html;
  }
};

TEST_F(PageReportsTest, HeightIsPostedOncePerFrameAndOnlyWhenItChanged) {
  load({.article = paragraphs(3)});
  // The load's own height report has to be out before the messages are cleared, or it would be
  // counted below.
  settleFrames();
  host().clearMessages();
  // The loop is one script task, so no frame can fall between its ten calls and they have to
  // collapse into one report.
  host().eval(
      "for (let i = 0; i < 10; i++) {"
      "  const p = document.createElement('p'); p.textContent = 'more ' + i;"
      "  document.querySelector('.markdown-body').appendChild(p); window.VelmoraHost.pushHeight(); } true");
  settleFrames();
  const auto heights = host().messagesOfKind("height");
  ASSERT_EQ(heights.size(), 1u);
  // The report is rounded up to a whole number and must reflect the last of the ten paragraphs,
  // not the height at the first call.
  EXPECT_EQ(heights[0]["value"], host().eval("Math.ceil(window.VelmoraHost.measureHeight())"));
  host().clearMessages();
  // Nothing was added since the last report, so this request must end without a message.
  host().eval("window.VelmoraHost.pushHeight(); true");
  settleFrames();
  EXPECT_TRUE(host().messagesOfKind("height").empty());
}

TEST_F(PageReportsTest, TheHeightDoesNotDependOnTheScrollOffset) {
  load({.article = paragraphs(300)});
  // Taken at offset 0 as the reference. A height worked out from positions relative to the
  // viewport would change by the scrolled distance.
  const auto top = host().eval("window.VelmoraHost.measureHeight()");
  host().eval("window.scrollTo(0, 2000); true");
  EXPECT_EQ(host().eval("window.VelmoraHost.measureHeight()"), top);
}

TEST_F(PageReportsTest, ScrollPositionIsPostedOncePerFrame) {
  load({.article = paragraphs(300)});
  settleFrames();
  host().clearMessages();
  // The events are dispatched by hand because the browser sends its own at a time of its choosing.
  // All three fall into one task, and the single report must give the final offset, 300.
  host().eval(
      "for (const y of [100, 200, 300]) { window.scrollTo(0, y); window.dispatchEvent(new Event('scroll')); } true");
  settleFrames();
  auto scrolls = host().messagesOfKind("scrollPosition");
  ASSERT_EQ(scrolls.size(), 1u);
  EXPECT_EQ(scrolls[0]["value"], 300);

  // Scrolling faster than the frame rate for a while: never more reports
  // than frames.
  host().clearMessages();
  // The counter runs once per animation frame while the timer scrolls 7 pixels per tick. With
  // ticks much shorter than a frame, several scroll events normally share one frame.
  host().eval(
      "window.__frames = 0; window.__counting = true;"
      "(function count() { if (!window.__counting) return; window.__frames++; requestAnimationFrame(count); })();"
      "window.__y = 300; window.__timer = setInterval(() => { window.__y += 7; window.scrollTo(0, window.__y);"
      "  window.dispatchEvent(new Event('scroll')); }, 2); true");
  ASSERT_TRUE(host().waitForScript("window.__frames >= 24"));
  // Both loops stop before settling, so that a report still pending is delivered and no new one is
  // started.
  host().eval("clearInterval(window.__timer); window.__counting = false; true");
  settleFrames();
  const auto frames = host().eval("window.__frames").get<int>();
  scrolls = host().messagesOfKind("scrollPosition");
  // More than one report shows that positions are sent during the scrolling, not just once after
  // it ends.
  EXPECT_GT(scrolls.size(), 1u);
  // The extra one allows for a report requested by the last tick, whose frame may come after the
  // counter stopped.
  EXPECT_LE(static_cast<int>(scrolls.size()), frames + 1);
}

// The init text is pasted into a JavaScript object literal and the focus text into a single-quoted
// selector, so neither is escaped.
struct KeyCase {
  std::string name;
  std::string init;      // KeyboardEvent init properties
  std::string focus;     // element to focus first, or empty
  nlohmann::json value;  // posted "scroll" value, or null for none
  friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

// A capital K without the shift flag is what Caps Lock gives and still scrolls; J with the flag
// does not, although Shift with Space does. The last three cases focus an element that has its own
// use for the key.
const std::vector<KeyCase> kKeyCases = {
    {"Space", "key: ' ', code: 'Space'", "", "pageDown"},
    {"ShiftSpace", "key: ' ', code: 'Space', shiftKey: true", "", "pageUp"},
    {"J", "key: 'j', code: 'KeyJ'", "", "lineDown"},
    {"CapitalK", "key: 'K', code: 'KeyK'", "", "lineUp"},
    {"ShiftJ", "key: 'J', code: 'KeyJ', shiftKey: true", "", nullptr},
    {"CtrlSpace", "key: ' ', code: 'Space', ctrlKey: true", "", nullptr},
    {"AltJ", "key: 'j', code: 'KeyJ', altKey: true", "", nullptr},
    {"OtherLetter", "key: 'x', code: 'KeyX'", "", nullptr},
    {"SpaceInInput", "key: ' ', code: 'Space'", "input", nullptr},
    {"JInEditable", "key: 'j', code: 'KeyJ'", "#editable", nullptr},
    {"SpaceOnRoleButton", "key: ' ', code: 'Space'", "#role-button", nullptr},
};

class ScrollKeyTest : public PageScriptFixture<::testing::TestWithParam<KeyCase>> {
protected:
  // Hides the fixture's function of the same name, so it must call that one first: load needs the
  // host it creates. One page serves all cases, because key events dispatched by script do not
  // type text or change it.
  static void SetUpTestSuite() {
    PageScriptFixture::SetUpTestSuite();
    // The script runs in the head, before there is a body, and so waits for the document. The
    // elements go outside the article, where its sanitising does not reach them.
    load({.article = "<p data-source-line=\"1\">text</p>",
          .extraHead = "<script>document.addEventListener('DOMContentLoaded', () => {"
                       " document.body.insertAdjacentHTML('beforeend', '<input><div id=\"editable\" "
                       "contenteditable=\"true\">e</div><span id=\"role-button\" role=\"button\" "
                       "tabindex=\"0\">b</span>'); });</script>"});
  }
};

TEST_P(ScrollKeyTest, PostsTheScrollCommandAndStopsTheKey) {
  const auto& c = GetParam();
  host().clearMessages();
  const std::string target = c.focus.empty() ? "document.body" : "document.querySelector('" + c.focus + "')";
  // dispatchEvent returns false when a listener called preventDefault, so false means the page
  // took the key for itself.
  const auto notPrevented = host().eval("(() => { const t = " + target + "; t.focus();" +
                                        " return t.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, "
                                        "cancelable: true, " + c.init + " })); })()");
  host().flushMessages();
  const auto posted = host().messagesOfKind("scroll");
  // A key that is no scroll command must also stay unprevented, or the focused control and the
  // browser would lose it.
  if (c.value.is_null()) {
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(notPrevented, true);
  } else {
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["value"], c.value);
    EXPECT_EQ(notPrevented, false);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, ScrollKeyTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(PageReportsTest, TheExpandButtonPostsTheTableAndTheHeadingAbove) {
  // Two headings stand above the table and one below. The title must come from the nearest one
  // above, with its inner tags dropped.
  load({.article = "<h2>Intro</h2><h2 id=\"x\">Data <em>set</em></h2>"
                   "<table data-source-line=\"3\"><tbody><tr><td>1</td></tr></tbody></table><h2>After</h2>"});
  host().clearMessages();
  host().eval("document.querySelector('.md-table-wrap .md-table-expand').click(); true");
  host().flushMessages();
  const auto popups = host().messagesOfKind("tablePopup");
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0]["title"], "Data set");
  const std::string markdown = popups[0]["markdown"];
  // Searching backwards from position 0 makes this a check of how the text starts: the field holds
  // the table's HTML, without the buttons the page added.
  EXPECT_EQ(markdown.rfind("<table", 0), 0u) << markdown;
  EXPECT_EQ(markdown.find("md-table-actions"), std::string::npos);
  // Drawn, not a character that the installed fonts may lack.
  EXPECT_EQ(host().eval("var b = document.querySelector('.md-table-expand');"
                        "(b.textContent || 'no text') + '|' + !!b.querySelector('svg path')"),
            "no text|true");
}

TEST_F(PageReportsTest, TheCopyButtonPostsTheCodeAndConfirmsForAWhile) {
  load({.article = "<pre data-code-language=\"sh\"><code>echo \"a &lt; b\"\n</code></pre>"});
  host().clearMessages();
  host().eval("document.querySelector('.md-code-copy').click(); true");
  host().flushMessages();
  const auto copies = host().messagesOfKind("copyCode");
  ASSERT_EQ(copies.size(), 1u);
  // The message carries the decoded text, so the entity in the markup arrives as a plain less-than
  // sign, and the final newline is kept.
  EXPECT_EQ(copies[0]["value"], "echo \"a < b\"\n");
  EXPECT_EQ(host().eval("document.querySelector('.md-code-copy').classList.contains('is-copied')"), true);
  EXPECT_EQ(host().eval("document.querySelector('.md-code-copy').getAttribute('aria-label')"), "Code copied");
  EXPECT_EQ(host().eval("document.querySelector('.md-code-language').textContent"), "sh");
  // The confirmation has to end without another click, and the label must go back with it.
  ASSERT_TRUE(host().waitForScript("!document.querySelector('.md-code-copy').classList.contains('is-copied')", 3000));
  EXPECT_EQ(host().eval("document.querySelector('.md-code-copy').getAttribute('aria-label')"), "Copy code");
}

TEST_F(PageReportsTest, TheWrapButtonTogglesWrapping) {
  load({.article = "<pre><code>x</code></pre>"});
  host().eval("document.querySelector('.md-code-toggle-wrap').click(); true");
  EXPECT_EQ(host().eval("document.querySelector('.md-code-wrap').classList.contains('is-wrapped')"), true);
  EXPECT_EQ(host().eval("document.querySelector('.md-code-toggle-wrap').getAttribute('aria-pressed')"), "true");
  EXPECT_EQ(host().eval("document.querySelector('.md-code-toggle-wrap').title"), "Unwrap code");
  // The second click must undo the class and the title together.
  host().eval("document.querySelector('.md-code-toggle-wrap').click(); true");
  EXPECT_EQ(host().eval("document.querySelector('.md-code-wrap').classList.contains('is-wrapped')"), false);
  EXPECT_EQ(host().eval("document.querySelector('.md-code-toggle-wrap').title"), "Wrap code");
}

// The Quick Look-like host registers no "velmoraHost".
class WithoutHostBridgeTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    host_ = std::make_unique<WebKitTestHost>(WebKitTestHost::Options{.hostBridge = false, .copyCodeHandler = true});
  }
  static void TearDownTestSuite() { host_.reset(); }
  static inline std::unique_ptr<WebKitTestHost> host_;
};

TEST_F(WithoutHostBridgeTest, HostFeaturesStayOffAndCodeGoesToTheCopyHandler) {
  ASSERT_TRUE(host_->loadHTML(buildTestPage(
      {.article = taskItem("2") + "<table><tbody><tr><td>1</td></tr></tbody></table><pre><code>code</code></pre>"})));
  // The same sign of readiness that the fixture waits for, repeated here because this suite has
  // its own host.
  ASSERT_TRUE(host_->waitForScript("!document.getElementById('md-article-source')"));
  EXPECT_EQ(host_->eval("document.querySelector('.task-list-item-checkbox').disabled"), true);
  EXPECT_EQ(host_->eval("document.querySelectorAll('.md-table-expand').length"), 0);
  EXPECT_EQ(host_->eval("document.body.dispatchEvent(new KeyboardEvent('keydown', { key: ' ', code: 'Space', "
                        "bubbles: true, cancelable: true }))"),
            true);
  host_->eval("document.querySelector('.md-code-copy').click(); true");
  host_->flushMessages();
  // The messages were never cleared, so a count of one also shows that the load and the Space key
  // posted nothing.
  ASSERT_EQ(host_->messages().size(), 1u);
  EXPECT_EQ(host_->messages()[0], nlohmann::json({{"handler", "velmoraCopyCode"}, {"body", "code"}}));
}

}  // namespace
}  // namespace sorvane::test
