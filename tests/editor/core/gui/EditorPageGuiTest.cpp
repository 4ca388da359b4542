/*
 * Drives the real editor page in a WebKitGTK web view and checks both directions of its bridge:
 * calls evaluated in the page, whose results the decoders turn into C++ values, and messages the
 * page posts, which are parsed into typed structs. One web view serves the whole suite, and a new
 * page is loaded before each test. Messages collect in the host until they are cleared, so tests
 * clear them before the part they want to observe. They arrive asynchronously, which is why the
 * tests wait for a message, or flush, before judging many of the results.
 */
#include "editor/core/EditorDecoders.h"
#include "editor/core/EditorHTML.h"
#include "editor/core/EditorMessage.h"
#include "editor/core/EditorPageCalls.h"
#include "editor/core/EditorPageConfiguration.h"
#include "editor/core/JavaScriptStringLiteral.h"

#include "WebKitTestHost.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

using namespace sorvane;
using nlohmann::json;

// The tests find their places in this text by searching for words, so words such as "line", "bag"
// and "Lyon" have to stay unique where a test counts or clicks them. It is pure ASCII with plain
// line feeds, which makes a byte offset equal to the page's own position.
const std::string kDocument =
    "# Trip notes\n"
    "\n"
    "Some **bold** text, a [link](https://example.org) and ==marked== words.\n"
    "\n"
    "- [ ] pack the bag\n"
    "- [x] book the train\n"
    "- plain item\n"
    "\n"
    "> A quotation\n"
    "\n"
    "```swift\n"
    "let answer = 42 // the number\n"
    "```\n"
    "\n"
    "| Day | Place |\n"
    "| --- | --- |\n"
    "| 1 | Lyon |\n"
    "\n"
    "![badge](data:image/svg+xml;utf8,%3Csvg%20xmlns='http://www.w3.org/2000/svg'%20width='160'%20height='48'%3E"
    "%3Crect%20width='160'%20height='48'%20rx='8'%20fill='%234a90d9'/%3E%3C/svg%3E)\n"
    "\n"
    "---\n"
    "\n"
    "Last line with `code` and ~~old~~ text.\n";

// The test host answers the handler "velmoraHost"; the page takes its
// handler's name from the configuration, so the bridge is the same.
editor::EditorHTML::Configuration testConfiguration()
{
    editor::EditorHTML::Configuration c;
    c.bridgeName = "velmoraHost";
    return c;
}

// The helpers are static so that lambdas without a capture can use them as wait conditions.
class EditorPageInWebView : public ::testing::Test {
protected:
    // Runs once for the suite. The web view is released in TearDownTestSuite rather than left to
    // the destruction of static objects at program exit.
    static void SetUpTestSuite()
    {
        test::WebKitTestHost::Options options;
        options.width = 900;
        options.height = 900;
        host_ = std::make_unique<test::WebKitTestHost>(options);
    }
    static void TearDownTestSuite() { host_.reset(); }
    static test::WebKitTestHost& host() { return *host_; }

    void SetUp() override
    {
        // A page without the bundle posts no "ready", so a missing bundle stops here at once
        // instead of running into the wait below.
        ASSERT_FALSE(editor::editorBundleScript().empty()) << "the build writes Vendor/CodeMirror/mdedit.min.js";
        const auto page = editor::EditorHTML::page(kDocument, editor::editorBundleScript(), std::nullopt,
                                                   std::nullopt, testConfiguration());
        // Cleared before the load, or the "ready" of the previous test's page would satisfy the
        // wait for this one.
        host().clearMessages();
        ASSERT_TRUE(host().loadHTML(page));
        ASSERT_TRUE(waitForMessage("ready"));
        ASSERT_TRUE(waitForDecorations());
    }

    // The syntax tree is parsed in slices when the machine is busy, so the
    // decorations of the document's later blocks can appear after "ready".
    static bool waitForDecorations()
    {
        // One element each for the link, the code block's language field and the table, which
        // stand in different parts of the document; the tests click or measure them.
        return host().waitForScript("!!document.querySelector('.cm-md-link') && "
                                    "!!document.querySelector('.cm-md-code-language-input') && "
                                    "!!document.querySelector('.cm-md-table-grid')");
    }

    static bool waitForMessage(const std::string& body)
    {
        // Looks at everything received since the last clear, so a message that came before the
        // call counts too.
        return host().waitUntil([&] { return count(body) > 0; }, 20000);
    }
    static std::size_t count(const std::string& body)
    {
        std::size_t n = 0;
        // Compares with a JSON string, so messages that are objects do not match; each hit adds
        // one.
        for (const auto& m : host().messages()) n += m == json(body);
        return n;
    }
    // Bodies that parseEditorMessage does not recognise are left out.
    static std::vector<editor::EditorMessage> parsed()
    {
        std::vector<editor::EditorMessage> out;
        for (const auto& m : host().messages())
            if (auto message = editor::parseEditorMessage(m)) out.push_back(*message);
        return out;
    }
    // Picks the messages of one kind in the order they arrived, so front is the oldest since the
    // last clear and back the newest. Each call builds a new vector; keep a copy of an element,
    // not a reference to it.
    template <typename T>
    static std::vector<T> parsedOf()
    {
        std::vector<T> out;
        for (const auto& m : parsed())
            if (const auto* t = std::get_if<T>(&m)) out.push_back(*t);
        return out;
    }
    /// Selects [anchor, head) in the source.
    static void select(std::size_t anchor, std::size_t head)
    {
        // The closing true gives the script a plain boolean as its result, whatever select
        // returns.
        host().eval("window.__mdEditor.select(" + std::to_string(anchor) + ", " + std::to_string(head) + "); true");
    }
    // The text must occur in kDocument; the result goes into selections unchecked, and an absent
    // text would give npos.
    static std::size_t offsetOf(std::string_view text) { return kDocument.find(text); }

    // A fresh editor of `text` (nothing to undo), focused, with [anchor, head)
    // selected.
    static void startEditing(const std::string& text, std::size_t anchor, std::size_t head)
    {
        // The in-place load starts an editor with an empty history. The selection is set last,
        // because the load replaces the editor it belongs to.
        host().eval(editor::loadEditorCall(text, std::nullopt));
        host().eval(editor::focusCall());
        host().eval("window.__mdEditor.select(" + std::to_string(anchor) + ", " + std::to_string(head) + "); true");
    }

    // The shortcut as the keyboard gives it to the editor.
    static void pressControl(const char* key)
    {
        // The key is placed between single quotes without escaping, so this takes plain characters
        // such as z. The event goes to the content element and bubbles, which lets the editor's
        // own key handling see it.
        host().eval(std::string("document.querySelector('.cm-content').dispatchEvent(new KeyboardEvent('keydown',"
                                " { key: '") +
                    key + "', ctrlKey: true, bubbles: true, cancelable: true })); true");
    }
    static void undo() { pressControl("z"); }
    static void redo() { pressControl("y"); }

    static std::string pageText()
    {
        // A result that is no string becomes "?", so the comparison fails with a readable value
        // instead of reading an empty optional.
        return editor::decodeEditorString(host().eval(editor::getMarkdownCall())).value_or("?");
    }

    // The main selection as "from-to".
    static std::string pageSelection()
    {
        // The link selection call also reports the bounds of the selection, which is all that is
        // used here.
        const auto s = host().eval("(function () { var s = window.__mdEditor.getLinkSelection(false);"
                                   " return s.from + '-' + s.to; })()");
        return s.is_string() ? s.get<std::string>() : "?";
    }

    static std::string range(std::size_t from, std::size_t to) { return std::to_string(from) + "-" + std::to_string(to); }

    static inline std::unique_ptr<test::WebKitTestHost> host_;
};

// Calls the page's functions one after another and decodes each result. The editing part is a
// chain: each call works on the text the one before it left, so a step cannot be moved or dropped
// without changing the expectations after it.
TEST_F(EditorPageInWebView, EveryFunctionDecodesToTheRightValue)
{
    EXPECT_TRUE(parsedOf<editor::ScriptErrorMessage>().empty());
    EXPECT_EQ(editor::decodeEditorString(host().eval(editor::getMarkdownCall())), kDocument);
    EXPECT_TRUE(editor::decodeEditorBoolean(host().eval("window.__mdEditor.isSyntaxReady()")));

    select(offsetOf("Trip"), offsetOf("Trip"));
    EXPECT_EQ(editor::decodeEditorInteger(host().eval(editor::getHeadingLevelCall())), 1);
    select(offsetOf("pack"), offsetOf("pack"));
    EXPECT_EQ(editor::decodeEditorStyleName(host().eval(editor::getListStyleCall())), "task");
    select(offsetOf("let answer"), offsetOf("let answer"));
    EXPECT_EQ(editor::decodeEditorStyleName(host().eval(editor::getBlockStyleCall())), "fenced");
    // One past the start puts the caret inside the label.
    select(offsetOf("link]") + 1, offsetOf("link]") + 1);
    const auto link = editor::decodeEditorLinkSelection(host().eval(editor::getLinkSelectionCall()));
    ASSERT_TRUE(link.has_value());
    // With the caret only inside the label, the whole link is reported: from is the opening
    // bracket, and to is the position just after the closing parenthesis, where " and ==marked"
    // begins.
    EXPECT_EQ(*link, (editor::EditorLinkSelection{"link", static_cast<std::int64_t>(offsetOf("[link]")),
                                                  static_cast<std::int64_t>(offsetOf(" and ==marked"))}));

    const auto found = editor::decodeEditorFindResult(host().eval(editor::findCall("line", false, false)));
    // Matches are counted from 1: the single "line" in the document is match 1 of 1. An empty
    // search text has no matches.
    EXPECT_EQ(found.index, 1);
    EXPECT_EQ(found.total, 1);
    EXPECT_EQ(editor::decodeEditorFindResult(host().eval(editor::findCall("", false, false))).total, 0);

    // Changes through the host's calls report "dirty", except replaceMarkdown.
    host().clearMessages();
    EXPECT_TRUE(editor::decodeEditorBoolean(host().eval(editor::insertTextAtCall("Start. ", 0, 0))));
    EXPECT_TRUE(waitForMessage("dirty"));
    EXPECT_TRUE(editor::decodeEditorString(host().eval(editor::getMarkdownCall()))->starts_with("Start. # Trip"));
    host().eval(editor::replaceMarkdownCall("plain"));
    host().eval(editor::execCall("h2"));
    EXPECT_EQ(editor::decodeEditorString(host().eval(editor::getMarkdownCall())), "## plain");
    host().eval(editor::setListStyleCall("ordered"));
    EXPECT_EQ(editor::decodeEditorString(host().eval(editor::getMarkdownCall())), "1. ## plain");
    host().eval(editor::setBlockStyleCall("quote", ""));
    EXPECT_EQ(editor::decodeEditorString(host().eval(editor::getMarkdownCall())), "> 1. ## plain");
    host().eval(editor::replaceMarkdownCall("| a |\n| - |\n| 1 |"));
    // The token is made of the table's offset, the line within the table counted from 0 with the
    // delimiter line included, and the column. So 0:2:0 is the first cell of "| 1 |" in a table at
    // the start of the text. The action also writes the delimiter line anew as "| --- |".
    host().eval(editor::performTableContextActionCall("0:2:0", "duplicateRow"));
    EXPECT_EQ(editor::decodeEditorString(host().eval(editor::getMarkdownCall())), "| a |\n| --- |\n| 1 |\n| 1 |");
    host().eval(editor::insertLinkFromPopoverCall("x", "https://x.org", 0, 0));
    EXPECT_TRUE(editor::decodeEditorString(host().eval(editor::getMarkdownCall()))->starts_with("[x](https://x.org)| a |"));
    // Every change above but the two replacements was the user's.
    host().flushMessages();
    // The six are the inserted text, the heading, the list style, the block style, the table
    // action and the link. The flush comes first because the last of them may still be on its way.
    EXPECT_EQ(count("dirty"), 6u);
    host().eval(editor::focusCall());

    // Reading positions: a long text scrolled to a source line reports about
    // that line back.
    std::string longText;
    for (int i = 1; i <= 300; ++i) longText += "Paragraph " + std::to_string(i) + " of the long text.\n\n";
    host().eval(editor::replaceMarkdownCall(longText));
    const auto top = editor::decodeEditorScrollAnchor(host().eval(editor::getScrollAnchorCall()));
    ASSERT_TRUE(top.has_value());
    // Source positions count from 1, so an unscrolled text reports 1.0.
    EXPECT_DOUBLE_EQ(top->sourcePosition, 1.0);
    // The scroll call returns a promise. Its value is kept in a window property, reset to null
    // first, and the test polls that property until it turns true.
    host().eval("window.__scrolled = null; window.__mdEditor.setScrollPosition(0, 201, 0)"
                ".then(function (v) { window.__scrolled = v; }); true");
    EXPECT_TRUE(host().waitForScript("window.__scrolled === true"));
    const auto moved = editor::decodeEditorScrollAnchor(host().eval(editor::getScrollAnchorCall()));
    ASSERT_TRUE(moved.has_value());
    // One line of leeway, since the position is derived from the layout of the lines.
    EXPECT_NEAR(moved->sourcePosition, 201.0, 1.0);
}

// Text the host reads out of the page and hands back (a link's label, a
// table's cells) comes back as the user wrote it, escapes and all.
TEST_F(EditorPageInWebView, TextHandedBackByTheHostKeepsItsEscapes)
{
    // The act callback returns nothing, which the ASSERT macros inside the lambdas require. A
    // failed ASSERT leaves only the lambda; the comparison after it still runs.
    struct Case {
        const char* name;
        std::string markdown;
        std::string caretBefore;  // the caret goes just before this text
        std::function<void(const std::string& markdown)> act;
        std::string expected;
    };
    const auto editLink = [](const std::string&) {
        const auto link = editor::decodeEditorLinkSelection(host().eval(editor::getLinkSelectionCall()));
        ASSERT_TRUE(link.has_value());
        // Hands the label back exactly as the page reported it and changes only the address, so an
        // escape lost or doubled on the way shows up in the text.
        host().eval(editor::insertLinkFromPopoverCall(link->text, "v.md", link->from, link->to));
    };
    const auto tableAction = [](const std::string&) {
        host().eval(editor::performTableContextActionCall("0:2:0", "insertRowAfter"));
    };
    const std::vector<Case> cases = {
        {"a link label with escaped brackets", "see [😀 docs \\[1\\]](u.md) now", "docs", editLink,
         "see [😀 docs \\[1\\]](v.md) now"},
        {"a link label with an escaped underscore", "[file\\_name](u.md)", "name", editLink, "[file\\_name](v.md)"},
        {"a table row with a lone backtick", "| Key | Action |\n| --- | --- |\n| The ` key | Opens 𠀀 |", "key",
         tableAction, "| Key | Action |\n| --- | --- |\n| The ` key | Opens 𠀀 |\n|  |  |"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host().eval(editor::replaceMarkdownCall(c.markdown));
        // Offsets of the page count UTF-16 code units.
        const std::string before = c.markdown.substr(0, c.markdown.find(c.caretBefore));
        // The page itself measures the text before the caret. In the first case "see [😀 " has 10
        // bytes in UTF-8 but 8 UTF-16 units, so a byte offset would put the caret two places too
        // far.
        const auto caret = host().eval("(" + editor::javaScriptStringLiteral(before) + ").length");
        ASSERT_TRUE(caret.is_number());
        select(caret.get<std::size_t>(), caret.get<std::size_t>());
        c.act(c.markdown);
        EXPECT_EQ(editor::decodeEditorString(host().eval(editor::getMarkdownCall())), c.expected);
    }
}

// Plays the user's gestures as DOM events and checks the message each one leads to. The messages
// are cleared only at the start, so the later checks pick theirs by kind and position.
TEST_F(EditorPageInWebView, SyntheticEventsProduceEveryMessageKind)
{
    host().clearMessages();
    // Escape nobody handled closes the editor.
    host().eval("document.querySelector('.cm-content').dispatchEvent(new KeyboardEvent('keydown', "
                "{ key: 'Escape', bubbles: true, cancelable: true })); true");
    EXPECT_TRUE(waitForMessage("cancel"));

    // A paste without text is an image paste over the selection.
    select(3, 7);
    host().eval("var dt = new DataTransfer(); document.querySelector('.cm-content').dispatchEvent(new ClipboardEvent("
                "'paste', { clipboardData: dt, bubbles: true, cancelable: true })); true");
    ASSERT_TRUE(host().waitUntil([] { return !parsedOf<editor::PasteImageMessage>().empty(); }, 20000));
    EXPECT_EQ(parsedOf<editor::PasteImageMessage>().front(), (editor::PasteImageMessage{3, 7}));

    // A right click into a table cell asks for the table menu.
    host().eval("(function () { var cell = Array.from(document.querySelectorAll('.cm-md-table-grid td'))"
                ".find(function (c) { return c.textContent === 'Lyon'; });"
                " var r = cell.getBoundingClientRect();"
                " cell.firstChild.dispatchEvent(new MouseEvent('contextmenu', { clientX: r.left + 4,"
                " clientY: r.top + r.height / 2, bubbles: true, cancelable: true })); })(); true");
    ASSERT_TRUE(host().waitUntil([] { return !parsedOf<editor::TableContextMenuMessage>().empty(); }, 20000));
    const auto menu = parsedOf<editor::TableContextMenuMessage>().front();
    EXPECT_EQ(menu, (editor::TableContextMenuMessage{std::to_string(offsetOf("| Day")) + ":2:1", true, true, true,
                                                     true, true}));
    // The same on the table's source once the caret is in it.
    select(offsetOf("Lyon"), offsetOf("Lyon"));
    host().eval("(function () { var line = Array.from(document.querySelectorAll('.cm-md-table'))"
                ".find(function (l) { return l.textContent.indexOf('Lyon') >= 0; });"
                " var r = line.getBoundingClientRect();"
                " line.dispatchEvent(new MouseEvent('contextmenu', { clientX: r.left + 4, clientY: r.top + r.height / 2,"
                " bubbles: true, cancelable: true })); })(); true");
    ASSERT_TRUE(host().waitUntil([] { return parsedOf<editor::TableContextMenuMessage>().size() == 2; }, 20000));
    // The first menu message is still in the list, so the wait is for two and the new one is at
    // the back. The click lands 4 pixels from the left edge of the source line, which is in the
    // first column, although the line was found by its second cell.
    EXPECT_EQ(parsedOf<editor::TableContextMenuMessage>().back().token, std::to_string(offsetOf("| Day")) + ":2:0");
    // Takes the caret out of the table, which shows its source while the caret is in it, so that
    // the clicks below meet the drawn widgets.
    select(0, 0);

    host().eval("document.querySelector('.cm-md-code-action').click(); true");
    host().eval("document.querySelector('.md-table-expand').click(); true");
    host().eval("document.querySelector('.cm-md-image-preview').click(); true");
    select(offsetOf("bold") + 1, offsetOf("bold") + 1);
    host().eval(editor::findCall("bag", false, false));
    // Thrown from a timer, the error is not part of the evaluated script and reaches the page's
    // own error reporting instead of becoming the result of eval.
    host().eval("setTimeout(function () { throw new Error('boom'); }, 0); true");
    host().eval(editor::insertTextAtCall("x", 0, 0));
    ASSERT_TRUE(host().waitUntil([] { return !parsedOf<editor::ScriptErrorMessage>().empty(); }, 20000));
    host().flushMessages();

    // The copied code holds neither the fences nor the final line break.
    EXPECT_EQ(parsedOf<editor::CopyCodeMessage>(), std::vector<editor::CopyCodeMessage>{{"let answer = 42 // the number"}});
    EXPECT_EQ(parsedOf<editor::TablePopupMessage>(),
              std::vector<editor::TablePopupMessage>{{"| Day | Place |\n| --- | --- |\n| 1 | Lyon |"}});
    ASSERT_EQ(parsedOf<editor::ImageClickMessage>().size(), 1u);
    EXPECT_TRUE(parsedOf<editor::ImageClickMessage>().front().src.starts_with("data:image/svg+xml"));
    const auto formatting = parsedOf<editor::FormattingStateMessage>();
    // Several selection changes went before, and each may have reported its state, so the bold one
    // is searched for rather than expected at a fixed place. Heading 0 stands for a line that is
    // no heading.
    EXPECT_NE(std::find(formatting.begin(), formatting.end(), editor::FormattingStateMessage{0, {"bold"}}),
              formatting.end());
    EXPECT_EQ(parsedOf<editor::FindResultMessage>().front(), (editor::FindResultMessage{1, 1}));
    EXPECT_EQ(parsedOf<editor::ScriptErrorMessage>().front().body, "error: Error: boom");
    EXPECT_GE(count("dirty"), 1u);
}

// Loads two texts into the live page, the first with a folder and the second without, and checks
// that nothing of the earlier editor stays behind.
TEST_F(EditorPageInWebView, ASecondLoadReplacesTheEditorAndReportsReadyAgain)
{
    host().clearMessages();
    host().eval(editor::loadEditorCall("# Second\r\n\r\ntext\r\n", std::filesystem::path("/tmp/notes")));
    EXPECT_TRUE(waitForMessage("ready"));
    // The CRLF line breaks come back unchanged, although the editor counts each of them as one
    // position.
    EXPECT_EQ(editor::decodeEditorString(host().eval(editor::getMarkdownCall())), "# Second\r\n\r\ntext\r\n");
    // More than one would mean that the old editor was left in the page beside the new one.
    EXPECT_EQ(host().eval("document.querySelectorAll('.cm-editor').length"), 1);
    EXPECT_EQ(host().eval("document.head.querySelector('base').getAttribute('href')"), "md-asset:///tmp/notes/");
    host().eval(editor::loadEditorCall("x", std::nullopt));
    // The list was not cleared in between, so the second load's message brings the count to 2.
    EXPECT_TRUE(host().waitUntil([] { return count("ready") == 2; }, 20000));
    // Without a folder the base element has to go, or relative addresses would still resolve in
    // the folder of the text before.
    EXPECT_EQ(host().eval("document.head.querySelector('base') === null"), true);
    EXPECT_EQ(count("dirty"), 0u);
}

TEST_F(EditorPageInWebView, TheDarkAppearanceKeepsTextReadable)
{
    // WebKitGTK answers prefers-color-scheme from the GTK setting.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    host().clearMessages();
    // The page from SetUp was loaded before the setting changed, so the test loads the document
    // again under the dark setting.
    ASSERT_TRUE(host().loadHTML(editor::EditorHTML::page(kDocument, editor::editorBundleScript(), std::nullopt,
                                                         std::nullopt, testConfiguration())));
    ASSERT_TRUE(waitForMessage("ready"));
    ASSERT_TRUE(waitForDecorations());
    // Whether the engine follows the setting is asked of the page itself; the colours are compared
    // only if it does.
    const bool dark = host().eval("matchMedia('(prefers-color-scheme: dark)').matches") == true;
    if (dark) {
        EXPECT_EQ(host().eval("getComputedStyle(document.body).color"), "rgba(255, 255, 255, 0.847)");
        EXPECT_EQ(host().eval("getComputedStyle(document.querySelector('.cm-md-link')).color"), "rgb(65, 156, 255)");
        // The dark ground is painted only for the picture, after the colours have been read.
        host().eval("document.documentElement.style.background = '#1e1e1e'; true");
        ASSERT_TRUE(host().waitForFrames());
        host().saveSnapshot("editor-page-dark.png");
    }
    // The setting belongs to the whole process and would carry over into later tests. It is put
    // back before GTEST_SKIP, which returns from the test.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
    if (!dark) GTEST_SKIP() << "this engine does not follow the GTK dark setting";
}

// Loads a page whose bundle is an empty string. The page has to report an error instead of
// "ready", and the host's calls must still give values the decoders can turn into defaults.
TEST_F(EditorPageInWebView, WithoutTheBundleThePageReportsTheError)
{
    host().clearMessages();
    ASSERT_TRUE(host().loadHTML(
        editor::EditorHTML::page("# x", "", std::nullopt, std::nullopt, testConfiguration())));
    ASSERT_TRUE(host().waitUntil([] { return !parsedOf<editor::ScriptErrorMessage>().empty(); }, 20000));
    EXPECT_TRUE(parsedOf<editor::ScriptErrorMessage>().front().body.starts_with("error: "));
    EXPECT_EQ(count("ready"), 0u);
    // Calls into the page still answer with their defaults.
    EXPECT_EQ(editor::decodeEditorString(host().eval(editor::getMarkdownCall())), std::nullopt);
    EXPECT_EQ(editor::decodeEditorStyleName(host().eval(editor::getListStyleCall())), "none");
    EXPECT_FALSE(editor::decodeEditorBoolean(host().eval(editor::insertTextAtCall("x", 0, 0))));
    EXPECT_EQ(editor::decodeEditorFindResult(host().eval(editor::findCall("x", false, false))).total, 0);
}

// The language field lies inside the editor, so its key events bubble towards the editor as well.
// Escape there must not post the "cancel" that the same key posts from the text.
TEST_F(EditorPageInWebView, EscapeInTheEditorsOwnFieldDoesNotCloseIt)
{
    host().clearMessages();
    // That no message comes cannot be waited for directly, so the script posts a marker of its own
    // after the key press.
    host().eval("var input = document.querySelector('.cm-md-code-language-input'); input.focus();"
                "input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));"
                "window.webkit.messageHandlers.velmoraHost.postMessage('escape-handled'); true");
    // Messages arrive in the order the page posts them, so a "cancel" from the
    // key press would come before the marker.
    ASSERT_TRUE(waitForMessage("escape-handled"));
    EXPECT_EQ(count("cancel"), 0u);
}

// ---- Undo and redo ------------------------------------------------------------

TEST_F(EditorPageInWebView, UndoAfterEachPageEditRestoresTheTextAndSelectionAndRedoBringsTheEditBack)
{
    // The anchor and head are page positions and give the selection before the edit, which is also
    // the one expected after the undo.
    struct Case {
        const char* name;
        std::string text;
        std::size_t anchor, head;
        std::string edit;  ///< a script of page calls or events
        std::string edited;
        std::string ready = "true";  ///< what the edit needs on the page
    };
    // "Before" and two line breaks take 8 positions, so the table starts at 8 and its body row is
    // addressed as 8:2:0.
    const std::string table = "Before\n\n| a | b |\n| - | - |\n| 1 | 2 |\n\nAfter\n";
    // Positions count a line break as one, CRLF included: in "a\r\nb\r\n" the range 0 to 3 reaches
    // the end of b. The task and code block rows put the caret at the end of "end", positions 15
    // and 16, away from the block whose widget they use.
    const Case cases[] = {
        {"bold over a selection", "one two three\n", 4, 7, editor::execCall("bold"), "one **two** three\n"},
        {"heading level", "Title\n\nbody\n", 2, 2, editor::execCall("h2"), "## Title\n\nbody\n"},
        {"list over several lines", "a\nb\nc\n", 0, 5, editor::execCall("bulletList"), "- a\n- b\n- c\n"},
        {"list style", "a\nb\n", 0, 3, editor::setListStyleCall("ordered"), "1. a\n2. b\n"},
        {"block style", "let x = 1\n", 0, 0, editor::setBlockStyleCall("fenced", "js"), "```js\nlet x = 1\n```\n"},
        {"link from the popover", "see here now\n", 4, 8,
         editor::insertLinkFromPopoverCall("here", "https://example.org", 4, 8),
         "see [here](https://example.org) now\n"},
        {"a table row from the table menu", table, 0, 0,
         editor::performTableContextActionCall("8:2:0", "insertRowAfter"),
         "Before\n\n| a | b |\n| --- | --- |\n| 1 | 2 |\n|  |  |\n\nAfter\n"},
        {"a pasted picture's reference", "ab\n", 1, 1, editor::insertTextAtCall("![](pictures/p.png)", 1, 1),
         "a![](pictures/p.png)b\n"},
        {"a CRLF text's list", "a\r\nb\r\n", 0, 3, editor::execCall("bulletList"), "- a\r\n- b\r\n"},
        {"a task box clicked", "- [ ] pack\n\nend\n", 15, 15,
         "document.querySelector('.cm-md-task-marker input').click(); true", "- [x] pack\n\nend\n",
         "!!document.querySelector('.cm-md-task-marker input')"},
        {"a code block's language typed", "```js\nx\n```\n\nend\n", 16, 16,
         "var input = document.querySelector('.cm-md-code-language-input'); input.value = 'ts';"
         " input.dispatchEvent(new Event('input')); true",
         "```ts\nx\n```\n\nend\n", "!!document.querySelector('.cm-md-code-language-input')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startEditing(c.text, c.anchor, c.head);
        // The checkbox and the language field are drawn once the syntax is parsed, which may be
        // after the load; the other edits need nothing and wait for plain true.
        ASSERT_TRUE(host().waitForScript(c.ready));
        host().eval(c.edit);
        ASSERT_EQ(pageText(), c.edited);
        host().eval(editor::focusCall());
        undo();
        EXPECT_EQ(pageText(), c.text);
        // The page reports the selection from its smaller to its larger end, so the expected range
        // is ordered the same way.
        EXPECT_EQ(pageSelection(), range(std::min(c.anchor, c.head), std::max(c.anchor, c.head)));
        redo();
        EXPECT_EQ(pageText(), c.edited);
        // Undone once more, so that there is something to redo when the new edit arrives. Had the
        // redo survived, the text would not be just the original with N before it.
        undo();
        EXPECT_EQ(pageText(), c.text);
        // A new edit ends what could be redone.
        host().eval(editor::insertTextAtCall("N", 0, 0));
        redo();
        EXPECT_EQ(pageText(), "N" + c.text);
    }
}

// An edit and the typing that follows at once must not melt into one undo step, or a single undo
// would take back both.
TEST_F(EditorPageInWebView, TextTypedRightAfterAPageEditIsAnUndoStepOfItsOwn)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t caret;
        std::string edit;
        std::string edited;  ///< the text the first undo goes back to
    };
    const Case cases[] = {
        {"bold at the caret", "one two\n", 4, editor::execCall("bold"), "one ****two\n"},
        {"heading level", "Title\n", 5, editor::execCall("h1"), "# Title\n"},
        {"list", "item\n", 4, editor::execCall("bulletList"), "- item\n"},
        {"link from the popover", "see \n", 4, editor::insertLinkFromPopoverCall("here", "https://example.org", 4, 4),
         "see [here](https://example.org)\n"},
        {"a pasted picture's reference", "ab\n", 1, editor::insertTextAtCall("![](pictures/p.png)", 1, 1),
         "a![](pictures/p.png)b\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startEditing(c.text, c.caret, c.caret);
        // Typed at once, as a quick typist does after the shortcut.
        host().eval(c.edit + "; document.execCommand('insertText', false, 'X'); true");
        // The typed character may reach the editor's text only after the script has returned.
        ASSERT_TRUE(host().waitUntil([&] { return pageText().find('X') != std::string::npos; }, 20000));
        // Where the X lands depends on the edit, so only the length is compared: one character
        // more than the edited text.
        ASSERT_EQ(pageText().size(), c.edited.size() + 1);
        // Takes back the X alone; the next undo takes back the edit and brings back the caret.
        undo();
        EXPECT_EQ(pageText(), c.edited);
        undo();
        EXPECT_EQ(pageText(), c.text);
        EXPECT_EQ(pageSelection(), range(c.caret, c.caret));
    }
}

// The host replaces the whole text, yet the caret has to stay beside the same words and the
// history must gain exactly one step. Both kinds of line break run through the same steps, with
// the same positions.
TEST_F(EditorPageInWebView, TheHostsReplacementKeepsTheCaretAndUndoesAsAStepOfItsOwn)
{
    // A picture pasted, then renamed: the host rewrites its reference.
    struct Case {
        const char* name;
        std::string lineBreak;
    };
    const Case cases[] = {{"line feeds", "\n"}, {"carriage return line feeds", "\r\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends each part with the case's line break, the last one included.
        const auto lines = [&](std::initializer_list<std::string> parts) {
            std::string out;
            for (const auto& part : parts) out += part + c.lineBreak;
            return out;
        };
        const std::string text = lines({"Intro", "", "", "End of the notes"});
        // Position 7 is the empty third line: five letters of "Intro" and two line breaks, for
        // either kind of break.
        startEditing(text, 7, 7);
        host().eval(editor::insertTextAtCall("![1](notes-pictures/1.png)", 7, 7));
        const std::string pasted = lines({"Intro", "", "![1](notes-pictures/1.png)", "End of the notes"});
        ASSERT_EQ(pageText(), pasted);
        // CodeMirror counts a line break as one position.
        const std::size_t caret = std::string_view("Intro\n\n![1](notes-pictures/1.png)\nEnd of").size();
        // The caret stands at 40: 7 for the lines above, 26 for the reference, 1 for its line
        // break and 6 for "End of".
        host().eval("window.__mdEditor.select(" + std::to_string(caret) + "); true");
        const std::string renamed = lines({"Intro", "", "![1](notes-pictures/beach%20day.png)", "End of the notes"});
        host().eval(editor::replaceMarkdownCall(renamed));
        EXPECT_EQ(pageText(), renamed);
        // Still before "the notes", past the longer name.
        const std::size_t moved = caret + std::string_view("beach%20day").size() - 1;
        // The name grows from the one character of "1" to the eleven of "beach%20day", so the
        // caret moves from 40 to 50.
        EXPECT_EQ(pageSelection(), range(moved, moved));
        // The first undo takes back only the renaming and returns the caret to 40; the second
        // takes back the pasted reference.
        undo();
        EXPECT_EQ(pageText(), pasted);
        EXPECT_EQ(pageSelection(), range(caret, caret));
        undo();
        EXPECT_EQ(pageText(), text);
        redo();
        redo();
        EXPECT_EQ(pageText(), renamed);
    }
}

// Compares the page's text after a replacement with the text handed over, character for character,
// including cases where the two share much, nothing, or everything.
TEST_F(EditorPageInWebView, TheHostsReplacementLeavesThePageHoldingExactlyItsText)
{
    struct Case {
        const char* name;
        std::string before, after;
    };
    // The two emoji that differ share their first UTF-16 unit and differ in the second, so a
    // change cut down to the differing units would split a pair. The last row mixes both kinds of
    // line break, and its lone line feed must not be turned into a CRLF.
    const Case cases[] = {
        {"one word", "Alpha beta gamma\n", "Alpha BETA gamma\n"},
        {"nothing in common", "abc", "xyz\n"},
        {"the same text", "same\n", "same\n"},
        {"to empty", "gone\n", ""},
        {"from empty", "", "new\n"},
        {"an emoji changed beside an emoji", "a \xF0\x9F\x98\x80\xF0\x9F\x98\x81 b\n", "a \xF0\x9F\x98\x80\xF0\x9F\x98\x82 b\n"},
        {"a line break added", "one\ntwo\n", "one\n\ntwo\n"},
        {"a line break removed", "one\r\n\r\ntwo\r\n", "one\r\ntwo\r\n"},
        {"a lone line feed in a CRLF text kept", "a\r\nb\nc\r\nd", "a\r\nb\nc\r\nD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startEditing(c.before, 0, 0);
        host().clearMessages();
        host().eval(editor::replaceMarkdownCall(c.after));
        EXPECT_EQ(pageText(), c.after);
        // Lets messages still on the way arrive, so that the zero below is a real one. A
        // replacement by the host is no edit of the user's and must not be reported.
        host().flushMessages();
        EXPECT_EQ(count("dirty"), 0u);
    }
}

TEST_F(EditorPageInWebView, APictureWhoseClipboardAnswersLateGoesWhereItWasPastedAndReplacesNothingTypedMeanwhile)
{
    // The host reads the clipboard, writes the picture and only then inserts
    // its reference with the offsets the paste reported; the owner of the
    // clipboard may take its time, and the user goes on typing.
    struct Case {
        const char* name;
        std::string text;
        std::size_t anchor, head;
        std::string meanwhile;  ///< typing, as the engine's editing commands do it
        std::string expected;
        std::size_t caret;  ///< where the user goes on typing
    };
    const std::string reference = "![1](notes-pictures/1.png)";
    // Worked through with a reference of 26 characters: typing xyz at 1 leaves it after the
    // picture, with the caret at 1 + 26 + 3 = 30. Deleting the b of "abc" moves the place from 2
    // to 1. The x typed over "word" stays and the picture goes before it. "new " added at the
    // start moves the place from 6 to 10, while the caret remains at 4.
    const Case cases[] = {
        {"typed on at the caret", "ab\n", 1, 1, "document.execCommand('insertText', false, 'xyz')",
         "a" + reference + "xyzb\n", 1 + reference.size() + 3},
        {"a character deleted before the caret", "abc\n", 2, 2, "document.execCommand('delete')",
         "a" + reference + "c\n", 1 + reference.size()},
        {"the selection typed over", "one word two\n", 4, 8, "document.execCommand('insertText', false, 'x')",
         "one " + reference + "x two\n", 5 + reference.size()},
        {"a line added above", "top\nend\n", 6, 6,
         "window.__mdEditor.select(0); document.execCommand('insertText', false, 'new ')",
         "new top\nen" + reference + "d\n", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startEditing(c.text, c.anchor, c.head);
        host().clearMessages();
        // A clipboard event without any data stands for a pasted picture.
        host().eval("var dt = new DataTransfer(); document.querySelector('.cm-content').dispatchEvent(new ClipboardEvent("
                    "'paste', { clipboardData: dt, bubbles: true, cancelable: true })); true");
        ASSERT_TRUE(host().waitUntil([] { return !parsedOf<editor::PasteImageMessage>().empty(); }, 20000));
        const auto paste = parsedOf<editor::PasteImageMessage>().front();
        // The offsets describe the text as it was at the moment of the paste.
        ASSERT_EQ(paste, (editor::PasteImageMessage{static_cast<std::int64_t>(std::min(c.anchor, c.head)),
                                                    static_cast<std::int64_t>(std::max(c.anchor, c.head))}));
        const std::string before = pageText();
        host().eval(c.meanwhile + "; true");
        // The typing has to be in the editor's text before the insertion, or the case would not
        // test a late answer.
        ASSERT_TRUE(host().waitUntil([&] { return pageText() != before; }, 20000));
        // The offsets are passed on as they were reported, although the text has changed since. It
        // is the page that has to carry them along with the typing.
        EXPECT_TRUE(editor::decodeEditorBoolean(host().eval(editor::insertTextAtCall(reference, paste.from, paste.to))));
        EXPECT_EQ(pageText(), c.expected);
        EXPECT_EQ(pageSelection(), range(c.caret, c.caret));
    }
}

// One fence holds a valid diagram and the other does not, so both the drawing and the error
// display are covered.
TEST_F(EditorPageInWebView, APageWithMermaidDrawsTheDiagramBelowItsSource)
{
    const std::string markdown = "# Flow\n\n```mermaid\ngraph LR\n  A[Write] --> B[Preview]\n  B --> C[Save]\n```\n\n"
                                 "```mermaid\nthis is no diagram\n```\n\nAfter the diagrams.\n";
    host().clearMessages();
    // The page loaded by SetUp has no Mermaid library, so the document is loaded again with it.
    // The clear above keeps the first page's "ready" from being taken for this one's.
    ASSERT_TRUE(host().loadHTML(editor::EditorHTML::page(markdown, editor::editorBundleScript(),
                                                         editor::mermaidBundleScript(), std::nullopt,
                                                         testConfiguration())));
    ASSERT_TRUE(waitForMessage("ready"));
    ASSERT_TRUE(host().waitForScript("!!document.querySelector('.cm-md-mermaid-preview svg')"));
    ASSERT_TRUE(host().waitForScript("!!document.querySelector('.cm-md-mermaid-preview.cm-md-mermaid-error')"));
    // Both fences get a preview box, the faulty one included.
    EXPECT_EQ(host().eval("document.querySelectorAll('.cm-md-mermaid-preview').length"), 2);
    // Drawing only adds to the display: the text stays the same and nothing is reported as an
    // edit.
    EXPECT_EQ(editor::decodeEditorString(host().eval(editor::getMarkdownCall())), markdown);
    EXPECT_EQ(count("dirty"), 0u);
    ASSERT_TRUE(host().waitForFrames());
    host().saveSnapshot("editor-page-mermaid.png");
}

// The editor page is not loaded anew when the desktop's scheme changes, nor
// when the appearance is chosen: the diagrams it drew follow the switch,
// while the text typed, its undo step and the editor itself stay.
TEST_F(EditorPageInWebView, DrawnDiagramsFollowTheSchemeSwitchAndTheTextStays)
{
    const auto preferDark = [](bool dark) {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    };
    // Starts from the light setting, whatever an earlier test left, so that the first switch is a
    // real change.
    preferDark(false);
    const std::string markdown = "# Flow\n\n```mermaid\ngraph LR\n  A[Write] --> B[Preview]\n```\n\n"
                                 "```mermaid\ngraph TD\n  C[Left] --> D{Right?}\n```\n";
    host().clearMessages();
    ASSERT_TRUE(host().loadHTML(editor::EditorHTML::page(markdown, editor::editorBundleScript(),
                                                         editor::mermaidBundleScript(), std::nullopt,
                                                         testConfiguration())));
    ASSERT_TRUE(waitForMessage("ready"));
    // Whether each diagram's labels are light (drawn for a dark page) or dark.
    const std::string drawn =
        "[...document.querySelectorAll('.cm-md-mermaid-preview')].map((box) => {"
        "  const label = box.querySelector('svg .nodeLabel');"
        "  if (!label) return 'not drawn';"
        "  const [r, g, b] = getComputedStyle(label).color.match(/[\\d.]+/g).map(Number);"
        "  return 0.2126 * r + 0.7152 * g + 0.0722 * b > 128 ? 'light-text' : 'dark-text';"
        "}).join(' ')";
    // The script gives one word for each diagram, judged by the colour of its first node label.
    // The weights add up to 1, so white gives 255 and counts as light text, black gives 0 and
    // counts as dark. Both diagrams must be drawn before the switch; on failure the last state is
    // printed.
    ASSERT_TRUE(host().waitForScript(drawn + " === 'dark-text dark-text'", 60000)) << host().eval(drawn);

    // An unsaved edit with its undo step, and marks on the page and its editor.
    const std::string typed = "Unsaved. ";
    ASSERT_TRUE(editor::decodeEditorBoolean(host().eval(editor::insertTextAtCall(typed, 0, 0))));
    // A reload would lose these window properties, and a rebuilt editor would no longer be the
    // same object as the one kept here.
    host().eval("window.__pageBefore = true; window.__editorBefore = window.__mdEditor; true");

    struct SwitchCase {
        const char* name;
        bool dark;
        const char* drawnAfter;
    };
    // The order matters: the way back to light is a change only because the row before it switched
    // to dark.
    const SwitchCase cases[] = {
        {"to-dark", true, "light-text light-text"},
        {"to-light", false, "dark-text dark-text"},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        preferDark(c.dark);
        const std::string scheme = std::string("matchMedia('(prefers-color-scheme: dark)').matches === ") +
                                   (c.dark ? "true" : "false");
        // The page has to see the new scheme before its diagrams can be judged. An engine that
        // does not follow the setting ends the test here, with the setting put back first because
        // GTEST_SKIP returns.
        if (!host().waitForScript(scheme, 10000)) {
            preferDark(false);
            GTEST_SKIP() << "this engine does not follow the GTK dark setting";
        }
        EXPECT_TRUE(host().waitForScript(drawn + " === '" + c.drawnAfter + "'", 60000)) << host().eval(drawn);
        // Both marks intact mean the same page and the same editor object as before the switch.
        EXPECT_EQ(host().eval("window.__pageBefore === true && window.__editorBefore === window.__mdEditor"), true);
        EXPECT_EQ(pageText(), typed + markdown);
        if (c.dark) {
            host().eval("document.documentElement.style.background = '#1e1e1e'; true");
            ASSERT_TRUE(host().waitForFrames());
            host().saveSnapshot("editor-page-mermaid-dark.png");
            // The ground painted for the picture is removed, so the next row starts from the
            // page's own style.
            host().eval("document.documentElement.style.background = ''; true");
        }
    }
    preferDark(false);
    host().eval(editor::focusCall());
    // A single undo has to remove the typed text, which shows that the redraws added no steps to
    // the history.
    undo();
    EXPECT_EQ(pageText(), markdown);
    EXPECT_EQ(count("dirty"), 2u) << "the insertion and its undo, nothing from the redraws";
}

// Compares the text colour and heading weight in the light appearance, then saves a picture. It
// counts on the dark setting being off, since SetUp has loaded the page under the current one.
TEST_F(EditorPageInWebView, LooksLikeThePreviewAndSavesAPicture)
{
    EXPECT_EQ(host().eval("getComputedStyle(document.body).color"), "rgba(0, 0, 0, 0.847)");
    EXPECT_EQ(host().eval("getComputedStyle(document.querySelector('.cm-md-h1')).fontWeight"), "600");
    // The caret goes to the end of the text, away from the blocks that show their source while the
    // caret is in them.
    select(kDocument.size(), kDocument.size());
    // The inner callback runs one frame after the outer one, so the changed selection has had a
    // frame to be drawn before the picture is taken.
    host().eval("window.__frames = false; requestAnimationFrame(function () { requestAnimationFrame(function () {"
                " window.__frames = true; }); }); true");
    ASSERT_TRUE(host().waitForScript("window.__frames === true"));

    host().saveSnapshot("editor-page.png");
}

}  // namespace
