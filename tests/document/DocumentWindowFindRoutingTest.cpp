// Find and edit-mode switching in a document window on real WebKit pages:
// the preview's in-page search with its reveal and flash, find requests
// routed to the editor, the switch between preview and editor carrying the
// reading position and the active find both ways, and what follows the
// side shown (outline picks, zoom, live panels).
#include "DocumentWindowFixture.h"

#include "document/DocumentWindowEditing.h"
#include "document/core/FindQueryStore.h"

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit/webkit.h>

namespace sorvane::document::test {
namespace {

using namespace std::chrono_literals;
using preview::interaction::FindResult;
using preview::interaction::SearchMode;

// Counts the flash elements the page adds, however short they live.
constexpr const char* kCountBursts = R"(
    window.__bursts = 0;
    new MutationObserver(changes => changes.forEach(change => change.addedNodes.forEach(node => {
        if (node.classList && node.classList.contains('md-search-burst')) window.__bursts++;
    }))).observe(document.body, { childList: true });
    return true;)";

// The helpers turn the window's asynchronous calls into waits, so each test reads as a sequence of
// steps. openShown and file hide the fixture's members of the same names, so tests of this class
// use the ones declared here.
class DocumentWindowFindTest : public DocumentWindowFixture {
protected:
    // Returns only after the first document is painted, so scripts run on a page with content.
    // Null means that the window was not made or did not paint in time; callers assert on it
    // before use.
    std::shared_ptr<DocumentWindowController> openShown(const std::string& name, const std::string& text) {
        file = dir.write(name, text);
        auto window = makeWindow(file);
        if (!window) return nullptr;
        window->window().set_default_size(900, 700);
        window->present();
        if (!waitUntil([&] { return window->previewViewController().hasPaintedFirstDocument(); })) return nullptr;
        return window;
    }

    /// Runs one find request of the window and waits for its first result.
    static std::optional<FindResult> find(DocumentWindowController& window, const std::string& query,
                                          bool backwards = false, SearchMode mode = SearchMode::contains) {
        // Shared with the callback, because a result that comes after the wait has given up must
        // still find somewhere to be written.
        auto result = std::make_shared<std::optional<FindResult>>();
        window.splitViewController().performFind(query, backwards, mode, [result](const FindResult& r) {
            // Later reports for the same request are dropped, so the caller sees the answer to its
            // own call and not a repeat.
            if (!*result) *result = r;
        });
        // The outcome of the wait is not checked here: on a timeout the optional is still empty,
        // and the caller's ASSERT_TRUE fails on it.
        waitUntil([&] { return result->has_value(); });
        return *result;
    }

    // Waits for the editor to be visible, which is more than the window being in edit mode,
    // because the tests go on to run scripts in the editor and take pictures of it.
    static bool enterEditMode(DocumentWindowController& window, bool autofocus = false) {
        window.editing().session().enterEditMode(autofocus);
        return waitUntil([&] { return window.splitViewController().isEditorVisible(); });
    }

    // Leaving edit mode ends some time after the call, so this waits until the split view no
    // longer counts as editing.
    static bool exitEditMode(DocumentWindowController& window) {
        window.editing().session().exitEditMode();
        return waitUntil([&] { return !window.splitViewController().isEditing(); });
    }

    // Scripts answer with text, so the number is parsed here; an answer that is not a number
    // throws and fails the test.
    static double scrollY(DocumentWindowController& window) {
        return std::stod(evaluate(window, "return window.scrollY;"));
    }

    /// The clipboard's text, read as another program would.
    static std::string clipboardText(GtkWidget* widget) {
        struct Read {
            bool done = false;
            std::string text;
        };
        // One reference stays here and another travels with the request, so a read that ends after
        // the wait has given up still writes to live memory.
        auto read = std::make_shared<Read>();
        gdk_clipboard_read_text_async(
            gtk_widget_get_clipboard(widget), nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // Takes over the heap-allocated reference passed as user data, so it is freed when
                // the callback returns.
                std::unique_ptr<std::shared_ptr<Read>> read(static_cast<std::shared_ptr<Read>*>(data));
                // Null stands for a failed read as well as for a clipboard without text. Both
                // become an empty string, which differs from the text the test expects.
                char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
                (*read)->text = text ? text : "";
                g_free(text);
                (*read)->done = true;
            },
            new std::shared_ptr<Read>(read));
        waitUntil([&] { return read->done; });
        return read->text;
    }

    // Set by openShown; its parent folder is also the base folder handed to the editor in the
    // quick-switch test.
    std::filesystem::path file;
};

// Places the words for the search test: "alpha" and the first "beta" near the top, the second
// "beta" after 60 fillers, "omega" after 90 and the last "beta" after 130. The fillers contain
// none of these words, so the totals are exactly 1, 3 and 1 for alpha, beta and omega. The 40
// fillers below "omega" leave room to scroll it up to the top of the window.
std::string longDocument() {
    std::string text = "# Find\n\nThe alpha paragraph sits near the top, as does one beta.\n\n";
    for (int i = 1; i <= 60; ++i) text += "Filler paragraph " + std::to_string(i) + " with nothing to find.\n\n";
    text += "A second beta below the fold.\n\n";
    for (int i = 61; i <= 90; ++i) text += "Filler paragraph " + std::to_string(i) + " with nothing to find.\n\n";
    text += "The omega line.\n\n";
    for (int i = 91; i <= 130; ++i) text += "Filler paragraph " + std::to_string(i) + " with nothing to find.\n\n";
    text += "The third beta at the end.\n";
    return text;
}

TEST_F(DocumentWindowFindTest, InPageSearchRevealsFlashesStepsAndClearsWithoutTouchingTheClipboard) {
    // With the manual clock, time for the window's delays passes only through advance(), which
    // lets the test check the delay of the flash to the millisecond.
    useManualClock();
    auto window = openShown("find.md", longDocument());
    ASSERT_TRUE(window);
    GtkWidget* widget = GTK_WIDGET(window->window().gobj());
    gdk_clipboard_set_text(gtk_widget_get_clipboard(widget), "kept on the clipboard");
    // The observer must be in place before the first search, or the first flash goes uncounted. It
    // sees only direct children of the body, as it does not ask for the subtree.
    ASSERT_EQ(evaluate(*window, kCountBursts), "true");
    ASSERT_DOUBLE_EQ(scrollY(*window), 0);

    // In view: flashed at once, nothing scrolls.
    auto result = find(*window, "alpha");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->index, 1);
    EXPECT_EQ(result->total, 1);
    // Lets whatever is due without delay run while no time passes, so a flash that waited even 1
    // ms would not come.
    advance(0ms);
    EXPECT_TRUE(waitUntil([&] { return evaluate(*window, "return window.__bursts;") == "1"; }));
    EXPECT_DOUBLE_EQ(scrollY(*window), 0);
    EXPECT_EQ(FindQueryStore::shared().query(), "alpha");

    // Below the fold: scrolled to 12 px below the top, flashed only after 0.18 s.
    result = find(*window, "omega");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->total, 1);
    const std::string currentTop =
        "return Math.round(document.querySelector('mark.md-search-highlight-current').getBoundingClientRect().top);";
    EXPECT_TRUE(waitUntil([&] { return evaluate(*window, currentTop) == "12"; })) << evaluate(*window, currentTop);
    // The page takes scripts in order: a flash sent before the time would
    // have counted before this reads.
    advance(179ms);
    // The count is still the one flash of "alpha" after 179 ms; one more millisecond reaches 180
    // and the second flash comes.
    EXPECT_EQ(evaluate(*window, "return window.__bursts;"), "1");
    advance(1ms);
    EXPECT_TRUE(waitUntil([&] { return evaluate(*window, "return window.__bursts;") == "2"; }));
    ASSERT_TRUE(previewDrawn(*window));
    ASSERT_TRUE(settledScreenshot(window->window(), "document-window-in-page-search.png"));

    // Three matches step forwards and wrap around; a new query going
    // backwards starts at the last one.
    std::vector<int> indices;
    // Repeating the same query moves on by one match each time. Three matches and four steps give
    // 1, 2, 3 and then 1 again.
    for (int step = 0; step < 4; ++step) {
        result = find(*window, "beta");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->total, 3);
        indices.push_back(result->index);
    }
    EXPECT_EQ(indices, (std::vector<int>{1, 2, 3, 1}));
    // The capital letter makes this a new query, yet it still matches the lower-case words in the
    // text. Each "beta" there is a whole word, so the beginsWith mode finds them too.
    result = find(*window, "Beta", true, SearchMode::beginsWith);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->index, 3);

    // The empty query removes every mark.
    result = find(*window, "");
    // Clearing also reports a result, with a total of 0; without one, find() would time out and
    // return nothing.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->total, 0);
    EXPECT_EQ(evaluate(*window, "return document.querySelectorAll('mark').length;"), "0");
    EXPECT_EQ(FindQueryStore::shared().query(), "");

    // Checked last, so it covers every search above, forwards, backwards and cleared.
    EXPECT_EQ(clipboardText(widget), "kept on the clipboard");
}

TEST_F(DocumentWindowFindTest, EditorQueriesReachThePageUnchangedWithTheModeAsTheThirdArgument) {
    auto window = openShown("route.md", "# Route\n\nSome text.\n");
    ASSERT_TRUE(window);
    ASSERT_TRUE(enterEditMode(*window));
    // Wraps the editor's own find and still calls it, so results keep coming back to the window
    // while the arguments are recorded. evaluateInEditor is given an expression, unlike evaluate,
    // which is given a function body with a return; hence the function called in place.
    ASSERT_EQ(evaluateInEditor(*window, R"((() => {
        window.__findCalls = [];
        const find = window.__mdEditor.find.bind(window.__mdEditor);
        window.__mdEditor.find = (query, backwards, beginsWith) => {
            window.__findCalls.push([query, backwards, beginsWith]);
            return find(query, backwards, beginsWith);
        };
        return true;
    })())"),
              "true");
    // Holds what tends to break when text is pasted into a script: both kinds of quotes, a
    // backslash, a closing script tag, both line endings and U+2028. Only its unchanged arrival
    // matters, so no match count is checked.
    const std::string query = "say \"hi\" \\ it's </script><script>x()</script>\nnext\r\nline\u2028sep";
    ASSERT_TRUE(find(*window, query, false, SearchMode::beginsWith));
    ASSERT_TRUE(find(*window, "Some", true, SearchMode::contains));
    const auto calls = nlohmann::json::parse(evaluateInEditor(*window, "window.__findCalls"));
    // The inner lists have three elements, so nlohmann::json builds an array of arrays; lists of
    // two that start with a string would become an object.
    EXPECT_EQ(calls, (nlohmann::json{{query, false, true}, {"Some", true, false}})) << calls.dump();
    auto result = find(*window, "text");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->total, 1);
    EXPECT_FALSE(result->top) << "the editor reports no positions";
    EXPECT_EQ(evaluate(*window, "return document.querySelectorAll('mark').length;"), "0")
        << "the hidden preview is not searched";
}

TEST_F(DocumentWindowFindTest, AFullSwitchKeepsTheHeadingInPlaceBothWaysAndTheQueryFollows) {
    std::string text = "# Sections\n\n";
    for (int i = 1; i <= 40; ++i) {
        text += "## Section " + std::to_string(i) + "\n\n";
        // Only the first paragraph of section 20 gets the needle, so the match lies just below the
        // heading whose position the test follows.
        for (int p = 1; p <= 3; ++p)
            text += "Paragraph " + std::to_string(i) + "." + std::to_string(p) + (i == 20 && p == 1 ? " holds the needle" : "") +
                    " and enough words to wrap a little in a narrow window.\n\n";
    }
    auto window = openShown("sections.md", text);
    ASSERT_TRUE(window);
    // The 20th second-level heading, the 21st heading of the page.
    int headingLine = 0;
    {
        int line = 1;
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (text.compare(at, 13, "## Section 20") == 0 && (at == 0 || text[at - 1] == '\n')) {
                headingLine = line;
                break;
            }
            if (text[at] == '\n') ++line;
        }
    }
    ASSERT_GT(headingLine, 0);
    const std::string headingTop = "return Math.round(document.querySelectorAll('h2')[19].getBoundingClientRect().top);";
    // The window is 700 high, so a top beyond 800 means the page is laid out past the first view
    // and the heading really has to be scrolled to.
    ASSERT_TRUE(waitUntil([&] { return std::stoi(evaluate(*window, headingTop)) > 800; }));
    ASSERT_EQ(evaluate(*window, "document.querySelectorAll('h2')[19].scrollIntoView(); return true;"), "true");
    ASSERT_TRUE(waitUntil([&] { return std::abs(std::stoi(evaluate(*window, headingTop))) <= 1; }));
    // The controller keeps its own scroll figures beside the page's, so the switch starts only
    // when both show the new position.
    ASSERT_TRUE(waitUntil([&] { return window->previewViewController().scrolling().currentScrollMetrics().offset > 800; }));

    // Focused, so the selected match shows in the picture.
    ASSERT_TRUE(enterEditMode(*window, true));
    // The editor reports its position in source lines, so it can be compared with the line counted
    // above, give or take one.
    const auto anchor = nlohmann::json::parse(evaluateInEditor(*window, "window.__mdEditor.getScrollAnchor()"));
    ASSERT_TRUE(anchor.is_object()) << anchor.dump();
    EXPECT_NEAR(anchor["position"].get<double>(), headingLine, 1.0) << anchor.dump();

    auto result = find(*window, "needle");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->total, 1);
    ASSERT_TRUE(editorDrawn(*window));
    // This is the class CodeMirror puts on the match that is selected, as opposed to the other
    // matches.
    EXPECT_EQ(evaluateInEditor(*window, "document.querySelectorAll('.cm-searchMatch-selected').length"), "1");
    ASSERT_TRUE(settledScreenshot(window->window(), "document-window-switch-editor.png"));

    ASSERT_TRUE(exitEditMode(*window));
    // The active find runs again in the preview, from its first match.
    EXPECT_TRUE(waitUntil([&] {
        return evaluate(*window, "return document.querySelectorAll('mark.md-search-highlight-current').length;") == "1";
    }));
    // The heading need not return to the same pixel: the find that runs again may move the page.
    // It has to lie between the top edge, with one pixel for rounding, and 30 pixels above the
    // bottom.
    const int top = std::stoi(evaluate(*window, headingTop));
    const double visible = window->previewViewController().scrolling().currentScrollMetrics().visibleHeight;
    EXPECT_GE(top, -1);
    EXPECT_LT(top, visible - 30) << "the heading is in view again";
    EXPECT_EQ(window->previewViewController().view().get_opacity(), 1.0);
    ASSERT_TRUE(previewDrawn(*window));
    ASSERT_TRUE(settledScreenshot(window->window(), "document-window-switch-preview.png"));
}

TEST_F(DocumentWindowFindTest, AWindowAtItsTopStaysAtItsTopThroughASwitch) {
    useManualClock();
    auto window = openShown("top.md", longDocument());
    ASSERT_TRUE(window);
    auto& scrolling = window->previewViewController().scrolling();
    // Waits until the page is much longer than the window; on a page that cannot scroll, an offset
    // of 0 would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return scrolling.currentScrollMetrics().documentHeight > 2000; }));
    // The second round starts from a preview that has already been through a switch.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(enterEditMode(*window));
        ASSERT_TRUE(exitEditMode(*window));
        // Past every wait a switch sets itself: nothing late moves the page.
        advance(1s);
        EXPECT_DOUBLE_EQ(scrollY(*window), 0);
    }
}

TEST_F(DocumentWindowFindTest, TwentyQuickEnterExitPairsLeaveThePreviewShownAndTheEditorAtRest) {
    useManualClock();
    auto window = openShown("quick.md", "# Quick\n\nSwitching back and forth.\n");
    ASSERT_TRUE(window);
    auto& split = window->splitViewController();
    int finished = 0;
    for (int i = 0; i < 20; ++i) {
        // Calls the split view directly and not through the editing session, so nothing waits
        // between entering and leaving. Every other round asks for focus.
        split.enterEditMode("# Quick\n\nSwitching back and forth.\n", file.parent_path(), i % 2 == 0);
        // Varies how far the entry gets before the exit cuts in: even rounds leave at once, rounds
        // 1, 5, 9 and so on first let pending events run, and rounds 3, 7, 11 and so on wait for
        // the editor to be visible. That wait may time out without failing the test.
        if (i % 4 == 1) drainMainContext();
        if (i % 4 == 3) waitUntil([&] { return split.isEditorVisible(); }, 5000);
        editor::EditorExitSteps steps;
        // Every exit has to report its end, including one overtaken by the next entry; the wait
        // below needs all 20.
        steps.final = [&finished] { ++finished; };
        split.exitEditMode(true, std::move(steps));
        if (i % 3 == 0) g_main_context_iteration(nullptr, FALSE);
    }
    // Time passes while the pages answer, so the switches' own waits end too.
    ASSERT_TRUE(waitUntil([&] {
        // Sits inside the condition, so each check moves the manual clock on by 50 ms; without it
        // the delays of the switches would never run out.
        advance(50ms);
        return !split.isEditing() && finished == 20;
    })) << finished;
    // Past every wait a switch sets itself: no late step changes the state.
    advance(1s);
    EXPECT_EQ(split.editModeState(), EditModeState::preview);
    auto& preview = window->previewViewController().view();
    // Opacity alone says nothing about input, so both sides are checked for whether they can be a
    // target too: the preview has to take clicks and the hidden editor must not.
    EXPECT_EQ(preview.get_opacity(), 1.0);
    EXPECT_TRUE(preview.get_can_target());
    ASSERT_TRUE(split.cachedEditorViewController());
    auto& editor = split.cachedEditorViewController()->view();
    EXPECT_EQ(editor.get_opacity(), 0.0);
    EXPECT_FALSE(editor.get_can_target());
    EXPECT_TRUE(editor.get_mapped()) << "hidden, never unmapped";
    ASSERT_TRUE(settledScreenshot(window->window(), "document-window-after-quick-switches.png"));
}

TEST_F(DocumentWindowFindTest, OutlinePicksZoomAndPanelsFollowTheShownEditor) {
    std::string text = "# Outline\n\n";
    // Each part takes four source lines, a heading, a blank, a sentence and a blank, which the
    // line number below is worked out from.
    for (int i = 1; i <= 30; ++i) text += "## Part " + std::to_string(i) + "\n\nSome words about part " + std::to_string(i) + ".\n\n";
    auto window = openShown("outline.md", text);
    ASSERT_TRUE(window);
    ASSERT_TRUE(enterEditMode(*window));
    auto& split = window->splitViewController();
    auto* editor = split.cachedEditorViewController();
    ASSERT_TRUE(editor);

    // "## Part 10" is line 3 + 9 * 4, far enough from the end to reach the top.
    const int line = 3 + 9 * 4;
    split.selectHeading(10, line);
    EXPECT_TRUE(waitUntil([&] {
        const auto anchor = nlohmann::json::parse(evaluateInEditor(*window, "window.__mdEditor.getScrollAnchor()"));
        return anchor.is_object() && std::abs(anchor["position"].get<double>() - line) < 1;
    })) << evaluateInEditor(*window, "window.__mdEditor.getScrollAnchor()");
    EXPECT_LT(window->previewViewController().scrolling().currentScrollMetrics().offset, 1) << "the preview stays put";

    split.zoomInDocument();
    const double zoom = window->previewViewController().webView().pageZoom();
    // Makes sure the zoom really changed; two views both left at 1.0 would pass the comparison
    // below.
    ASSERT_GT(zoom, 1.0);
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(editor->webView()), zoom);

    int refreshes = 0;
    // The counter goes in front of the session's own handler, which is still called, so the window
    // goes on working as usual.
    auto sessionRefresh = split.onLiveMetadataNeedsRefresh;
    split.onLiveMetadataNeedsRefresh = [&] {
        ++refreshes;
        if (sessionRefresh) sessionRefresh();
    };
    // Starts from a collapsed inspector whatever state the window opened in. Pending events are
    // then drained and the counter set back to 0, so only the refresh caused by opening it is
    // counted.
    if (!split.state().inspectorCollapsed) split.toggleInspectorCollapsed();
    drainMainContext();
    refreshes = 0;
    split.toggleInspectorCollapsed();
    EXPECT_TRUE(waitUntil([&] { return refreshes == 1; })) << refreshes;

    ASSERT_TRUE(exitEditMode(*window));
    split.zoomOutDocument();
    // The editor's controller is kept after the exit, so the pointer taken while editing is used
    // again here to read the zoom of the hidden view.
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(editor->webView()),
                     window->previewViewController().webView().pageZoom())
        << "the hidden editor follows too";
}

}  // namespace
}  // namespace sorvane::document::test
