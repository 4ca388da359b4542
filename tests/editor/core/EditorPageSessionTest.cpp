/*
 * Drives an EditorPageSession without a web view; the tests play the page's part by calling
 * pageCommitted and handleMessage themselves. The first two follow the load decisions: whether a
 * text goes into the live page or needs a new one, and from when a new page counts as loaded. The
 * others send single messages through handleMessage to a Recorder, whose handlers each append one
 * line of text, so that the handlers called, their order and their arguments can be compared as a
 * list of strings.
 */
#include "editor/core/EditorPageSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace sorvane::editor;
using nlohmann::json;

// Follows one session through a whole life, so the steps depend on each other: each load is judged
// by the page state the earlier steps left behind.
TEST(EditorPageSession, RebuildsOnlyWhenTheLivePageCannotTakeTheText)
{
    EditorPageSession session;
    const std::string plain = "# Plain";
    const std::string diagram = "```mermaid\ngraph TD\n```";

    // The first document builds a page; until "ready" every load builds again.
    auto first = session.load(plain, std::filesystem::path("/tmp/docs/../notes"));
    EXPECT_EQ(first.kind, EditorLoadKind::rebuild);
    EXPECT_FALSE(first.pageNeedsMermaid);
    // The folder is kept in normalised form: /tmp/docs/../notes is reported as /tmp/notes.
    EXPECT_EQ(session.currentAssetBaseURL(), std::optional<std::filesystem::path>("/tmp/notes"));
    EXPECT_EQ(session.load(plain, std::nullopt).kind, EditorLoadKind::rebuild);

    // With no handler installed the messages still change the session's own state, which is what
    // matters here.
    EditorPageEvents none;
    // The order counts: the new page is committed first, then its "ready" makes it the live page.
    session.pageCommitted();
    session.handleMessage("ready", none);
    ASSERT_TRUE(session.hasLoadedEditorPage());
    auto second = session.load("next", std::filesystem::path("/tmp/a"));
    EXPECT_EQ(second.kind, EditorLoadKind::inPlace);
    // The call is guarded, so a page without the function yields a false value instead of
    // throwing. The folder gets the md-asset scheme and a closing slash, which makes relative
    // addresses resolve inside it, and the slashes are escaped by the string literal.
    EXPECT_EQ(second.script, R"(window.__mdLoadEditor && window.__mdLoadEditor("next", "md-asset:\/\/\/tmp\/a\/"))");
    EXPECT_TRUE(session.hasLoadedEditorPage());

    // A Mermaid fence needs a page with the library.
    auto third = session.load(diagram, std::nullopt);
    EXPECT_EQ(third.kind, EditorLoadKind::rebuild);
    EXPECT_TRUE(third.pageNeedsMermaid);
    // Deciding on a rebuild ends the loaded state at once, before the new page is committed.
    EXPECT_FALSE(session.hasLoadedEditorPage());
    session.pageCommitted();
    session.handleMessage("ready", none);
    // ... which then stays in use for plain documents.
    EXPECT_EQ(session.load(plain, std::nullopt).kind, EditorLoadKind::inPlace);
    EXPECT_TRUE(session.pageSupportsMermaid());

    // A failed in-place call falls back to a whole page for the same text.
    auto fallback = session.inPlaceLoadFailed(plain);
    EXPECT_EQ(fallback.kind, EditorLoadKind::rebuild);
    // The need for Mermaid is worked out again from the text passed in. The page given up had the
    // library, but the plain text does not ask for it, so the replacement page goes without.
    EXPECT_FALSE(fallback.pageNeedsMermaid);
    EXPECT_FALSE(session.hasLoadedEditorPage());
    EXPECT_FALSE(session.pageSupportsMermaid());
}

// Between a rebuild decision and pageCommitted, messages still come from the old page. Were its
// "ready" accepted, the next text would be sent to a page about to vanish.
TEST(EditorPageSession, AReadyOfThePageBeingReplacedDoesNotCountForTheNewOne)
{
    EditorPageSession session;
    EditorPageEvents none;
    session.load("# One", std::nullopt);
    session.pageCommitted();
    session.handleMessage("ready", none);
    ASSERT_TRUE(session.hasLoadedEditorPage());

    // A rebuild: the old page may still post "ready" (its last in-place load)
    // until the new page has taken its place.
    ASSERT_EQ(session.load("```mermaid\ngraph TD\n```", std::nullopt).kind, EditorLoadKind::rebuild);
    int readies = 0;
    // Only the ready handler is installed, so readies counts the notifications that got past the
    // session.
    EditorPageEvents counting;
    counting.editorDidBecomeReady = [&] { ++readies; };
    session.handleMessage("ready", counting);
    EXPECT_FALSE(session.hasLoadedEditorPage());
    EXPECT_EQ(readies, 0);
    EXPECT_EQ(session.load("# Three", std::nullopt).kind, EditorLoadKind::rebuild)
        << "a text loaded meanwhile goes into the new page, not the one leaving";

    // The commit is the dividing line: the same "ready" message that was ignored above now counts
    // and reaches the handler.
    session.pageCommitted();
    session.handleMessage("ready", counting);
    EXPECT_TRUE(session.hasLoadedEditorPage());
    EXPECT_EQ(readies, 1);
    EXPECT_EQ(session.load("# Four", std::nullopt).kind, EditorLoadKind::inPlace);
}

// Turns handler calls into lines of text. The handlers capture this, so a Recorder must stay in
// place and outlive the events it gave out.
struct Recorder {
    std::vector<std::string> calls;
    EditorPageEvents events()
    {
        EditorPageEvents e;
        e.contentDidChange = [this] { calls.push_back("contentDidChange"); };
        // The commands arrive in a std::set and are therefore written in sorted order: italic and
        // bold sent by the page become "bold italic".
        e.formattingDidChange = [this](int heading, const std::set<std::string>& commands) {
            std::string text = "formattingDidChange " + std::to_string(heading);
            for (const auto& c : commands) text += " " + c;
            calls.push_back(text);
        };
        e.editorDidBecomeReady = [this] { calls.push_back("editorDidBecomeReady"); };
        e.cancelRequested = [this] { calls.push_back("cancelRequested"); };
        e.pasteImageRequested = [this](std::int64_t f, std::int64_t t) {
            calls.push_back("pasteImageRequested " + std::to_string(f) + " " + std::to_string(t));
        };
        e.imageClicked = [this](const std::filesystem::path& p) { calls.push_back("imageClicked " + p.string()); };
        e.findCompletion = [this](const sorvane::preview::interaction::FindResult& r) {
            calls.push_back("findCompletion " + std::to_string(r.index) + "/" + std::to_string(r.total));
        };
        e.refreshChrome = [this] { calls.push_back("refreshChrome"); };
        e.logError = [this](const std::string& line) { calls.push_back("log " + line); };
        e.copyToPasteboard = [this](const std::string& t) { calls.push_back("copy " + t); };
        // Only the token and the permission to delete a row are written down; the message's other
        // flags are not checked by this table.
        e.presentTableContextMenu = [this](const TableContextMenuMessage& m) {
            calls.push_back("tableMenu " + m.token + (m.canDeleteRow ? " delete" : ""));
        };
        e.showTablePopup = [this](const std::string& md) { calls.push_back("tablePopup " + md); };
        return e;
    }
};

// The body is the message as the page posts it, either a plain string or an object with a kind. An
// empty calls list means the message must be dropped without any handler being called.
struct DispatchCase {
    const char* name;
    json body;
    std::vector<std::string> calls;
};

// Each row runs on a new session with nothing loaded. A "ready" is passed on there although no
// page was committed, because no rebuild is pending. The malformed rows each break one thing, such
// as a heading of 7, a missing total or a missing token, and expect silence rather than a call
// with made-up values.
const DispatchCase kDispatch[] = {
    {"Dirty", "dirty", {"contentDidChange"}},
    {"ReadyRefreshesTheChromeFirst", "ready", {"refreshChrome", "editorDidBecomeReady"}},
    {"Cancel", "cancel", {"cancelRequested"}},
    {"ErrorIsLoggedWhole", "error: TypeError: x", {"log Markdown editor JavaScript error: error: TypeError: x"}},
    {"OtherStringIgnored", "hello", {}},
    {"CopyCode", json{{"kind", "copyCode"}, {"value", "ls -la"}}, {"copy ls -la"}},
    {"FormattingState", json{{"kind", "formattingState"}, {"heading", 3}, {"commands", {"italic", "bold"}}},
     {"formattingDidChange 3 bold italic"}},
    {"FormattingStateHeadingSevenIgnored",
     json{{"kind", "formattingState"}, {"heading", 7}, {"commands", json::array()}}, {}},
    {"FindResult", json{{"kind", "findResult"}, {"index", 1}, {"total", 4}}, {"findCompletion 1/4"}},
    {"FindResultWithoutTotalIgnored", json{{"kind", "findResult"}, {"index", 1}}, {}},
    {"PasteImage", json{{"kind", "pasteImage"}, {"from", 10}, {"to", 12}}, {"pasteImageRequested 10 12"}},
    {"ImageClickOfADocumentFile", json{{"kind", "imageClick"}, {"src", "md-asset:///home/ann/doc-pictures/1.png"}},
     {"imageClicked /home/ann/doc-pictures/1.png"}},
    {"ImageClickOfAnotherSchemeIgnored", json{{"kind", "imageClick"}, {"src", "https://example.org/a.png"}}, {}},
    {"ImageClickOfADataAddressIgnored", json{{"kind", "imageClick"}, {"src", "data:image/png;base64,AA=="}}, {}},
    {"TableContextMenu", json{{"kind", "tableContextMenu"}, {"token", "t1"}, {"canDeleteRow", true}},
     {"tableMenu t1 delete"}},
    {"TableContextMenuWithoutTokenIgnored", json{{"kind", "tableContextMenu"}}, {}},
    {"TablePopup", json{{"kind", "tablePopup"}, {"markdown", "| a |"}}, {"tablePopup | a |"}},
    {"UnknownKindIgnored", json{{"kind", "paste"}}, {}},
};

class EditorPageDispatch : public testing::TestWithParam<DispatchCase> {};

TEST_P(EditorPageDispatch, CallsTheRightHandler)
{
    EditorPageSession session;
    Recorder recorder;
    auto events = recorder.events();
    session.handleMessage(GetParam().body, events);
    EXPECT_EQ(recorder.calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Messages, EditorPageDispatch, testing::ValuesIn(kDispatch),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EditorPageDispatch, MissingHandlersAreSkippedAndTheFindCompletionStays)
{
    EditorPageSession session;
    EditorPageEvents none;
    // One session takes all the messages in turn, so this also shows that no message leaves it in
    // a state the next one cannot handle.
    for (const auto& c : kDispatch) session.handleMessage(c.body, none);  // nothing installed: no crash

    Recorder recorder;
    auto events = recorder.events();
    // Both results go through the same events object. If the completion were dropped after its
    // first call, the second line would be missing.
    session.handleMessage(json{{"kind", "findResult"}, {"index", 1}, {"total", 2}}, events);
    session.handleMessage(json{{"kind", "findResult"}, {"index", 2}, {"total", 2}}, events);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"findCompletion 1/2", "findCompletion 2/2"}));
}

}  // namespace
