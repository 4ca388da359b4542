/*
 * Checks that find requests reach whichever side is showing, preview or editor, and that the
 * active query is applied again after a switch. Harness wires a real switcher, router and query
 * store to a fake preview and editor, which record the calls and keep their completions. The tests
 * then fire those completions by hand, so a switch can be stopped halfway and a late answer
 * delivered at a chosen moment. The remaining tests cover the script text sent to the editor,
 * malformed answers, a router without a preview, and the store's change signal.
 */
#include "document/core/FindRouter.h"

#include "EditModeFakes.h"
#include "editor/core/EditorPageCalls.h"
#include "platform/concurrency/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <memory>

namespace sorvane::document::test {
namespace {

using Strings = std::vector<std::string>;

// A null handler fails the test here, but the ASSERT returns from this helper alone, so the
// calling test goes on.
template <class F, class... Args>
void fire(const F& handler, Args&&... args) {
    ASSERT_TRUE(handler);
    // The parameter may refer to a member of a fake that the call itself replaces or clears; the
    // copy keeps the running handler alive.
    auto copy = handler;
    copy(std::forward<Args>(args)...);
}

struct Harness {
    concurrency::ManualMainLoop loop;
    FakePreview preview;
    FakeEditor editor;
    FindQueryStore store;
    // The switcher and router hold on to the objects declared above them, so these must be
    // constructed first and destroyed last. Keep the order of the members.
    EditModeSwitcher switcher{loop, loop.clock(), [this]() -> EditModeEditorPort& { return editor; }};
    FindRouter router{switcher, store};
    std::vector<FindResult> results;

    Harness() {
        switcher.installPreview(preview);
        // Both ends of a switch lead to the same call; the router itself has to work out which
        // side now shows.
        switcher.editorRevealed = [this] { router.reapplyActiveFind(); };
        switcher.previewRestored = [this] { router.reapplyActiveFind(); };
    }

    // The completion captures this harness, so it must not be called after the harness is gone.
    FindRouter::Completion collect() {
        return [this](const FindResult& result) { results.push_back(result); };
    }

    // Stops with the editor still loading: its ready handler has not fired, which is the state
    // some tests need.
    void enter() {
        switcher.enterEditMode("# Title\n", std::nullopt, false);
        loop.runUntilIdle();
    }
    // Finishes what enter() began, in the order the switch needs: the editor is ready, the preview
    // answers with its anchor (none here), then the editor has scrolled. The loop runs last, and
    // the state check proves the switch is complete.
    void reveal() {
        fire(editor.ready);
        fire(preview.anchorReply, std::nullopt);
        fire(editor.scrolled);
        loop.runUntilIdle();
        ASSERT_EQ(switcher.state(), EditModeState::editing);
    }
    // Goes all the way back to the preview. Without the editor's anchor reply the switch would
    // stay on its way out, as one test below uses on purpose.
    void exit() {
        switcher.exitEditMode(true, {});
        fire(editor.anchorReply, std::nullopt);
        loop.runUntilIdle();
        ASSERT_EQ(switcher.state(), EditModeState::preview);
    }
};

TEST(FindRouter, AQueryWhileTheEditorLoadsIsStoredAtOnceAndSearchedForwardsOnReveal) {
    Harness h;
    h.enter();
    h.router.performFind("needle", true, SearchMode::beginsWith, h.collect());
    EXPECT_EQ(h.store.query(), "needle");
    EXPECT_TRUE(h.editor.findScripts.empty());
    EXPECT_TRUE(h.preview.searches.empty());

    h.reveal();
    // The request asked for backwards, yet the script says false: a query held back until the
    // reveal starts forwards. Its beginsWith mode is kept as the last argument.
    ASSERT_EQ(h.editor.findScripts, Strings{editor::findCall("needle", false, true)});
    ASSERT_TRUE(h.editor.findCompletion) << "the page's later count reports reach the find bar";
    fire(h.editor.findReply, nlohmann::json{{"index", 2}, {"total", 5}});
    // Arrives after the reply and through another handler, yet lands in the same completion, so
    // results hold first 2 of 5 and then 2 of 4.
    fire(h.editor.findCompletion, FindResult{std::nullopt, std::nullopt, 2, 4});
    EXPECT_EQ(h.results, (std::vector<FindResult>{{std::nullopt, std::nullopt, 2, 5}, {std::nullopt, std::nullopt, 2, 4}}));
}

TEST(FindRouter, RequestsGoToTheSideTheWindowShows) {
    Harness h;
    h.router.performFind("one", false, SearchMode::contains, h.collect());
    ASSERT_EQ(h.preview.searches.size(), 1u);
    EXPECT_EQ(h.preview.searches[0].query, "one");

    h.enter();
    h.reveal();
    h.router.performFind("two", true, SearchMode::contains, h.collect());
    EXPECT_EQ(h.editor.findScripts.back(), editor::findCall("two", true, false));

    // Still the editor while it is on its way out.
    h.switcher.exitEditMode(true, {});
    h.router.performFind("three", false, SearchMode::contains, h.collect());
    EXPECT_EQ(h.editor.findScripts.back(), editor::findCall("three", false, false));
    EXPECT_EQ(h.preview.searches.size(), 1u);
}

TEST(FindRouter, AfterLeavingTheEditorThePreviewShowsTheSameQueryFromItsFirstMatch) {
    Harness h;
    h.enter();
    h.reveal();
    h.router.performFind("cat", true, SearchMode::beginsWith, h.collect());
    h.exit();
    EXPECT_TRUE(h.preview.searches.empty());
    ASSERT_EQ(h.preview.clears.size(), 1u) << "the earlier highlights are cleared first";
    // The search waits for the clear to complete, so it is this call that starts it.
    fire(h.preview.clears[0]);
    ASSERT_EQ(h.preview.searches.size(), 1u);
    EXPECT_EQ(h.preview.searches[0].query, "cat");
    EXPECT_FALSE(h.preview.searches[0].backwards);
    EXPECT_EQ(h.preview.searches[0].mode, SearchMode::beginsWith);
    // The request was made to the editor, but its completion is kept and now receives the
    // preview's result too.
    fire(h.preview.searches[0].completion, FindResult{10, 20, 1, 3});
    EXPECT_EQ(h.results, (std::vector<FindResult>{{10, 20, 1, 3}}));
}

TEST(FindRouter, TheSecondHalfOfThePreviewsClearAndSearchIsDroppedOnceTheEditorIsBackAndTheQueryStaysStored) {
    Harness h;
    h.enter();
    h.reveal();
    h.router.performFind("cat", false, SearchMode::contains, h.collect());
    h.exit();
    ASSERT_EQ(h.preview.clears.size(), 1u);
    // Held across the next switch, to play a clear that completes after the editor has come back.
    auto clearDone = h.preview.clears[0];
    h.enter();
    fire(clearDone);
    EXPECT_TRUE(h.preview.searches.empty());
    EXPECT_EQ(h.store.query(), "cat");
}

TEST(FindRouter, AnEmptyActiveQueryTouchesNeitherSideOnSwitches) {
    Harness h;
    h.router.performFind("", false, SearchMode::contains, h.collect());
    EXPECT_EQ(h.preview.searches.size(), 1u) << "the request itself still clears the preview";
    h.enter();
    h.reveal();
    h.exit();
    EXPECT_TRUE(h.editor.findScripts.empty());
    // Still the one search from the request above; entering and leaving the editor added none.
    EXPECT_EQ(h.preview.searches.size(), 1u);
    EXPECT_TRUE(h.preview.clears.empty());
}

TEST(FindRouter, TheEditorsFindCallCarriesTheQueryAsAStringAndTheModeAsTheThirdArgument) {
    struct Case {
        const char* name;
        std::string query;
        bool backwards;
        SearchMode mode;
        // Compared with the end of the script, so it must include the closing bracket.
        std::string arguments;  // after the query
    };
    const Case cases[] = {
        {"contains", "plain", false, SearchMode::contains, ", false, false)"},
        {"begins with", "plain", false, SearchMode::beginsWith, ", false, true)"},
        {"backwards", "plain", true, SearchMode::contains, ", true, false)"},
        {"quotes and backslashes", "say \"hi\" \\ 'there'", false, SearchMode::contains, ", false, false)"},
        {"a closing script tag", "</script><script>alert(1)</script>", false, SearchMode::contains, ", false, false)"},
        {"line breaks", "one\ntwo\r\nthree", false, SearchMode::contains, ", false, false)"},
        {"line and paragraph separators", "a\u2028b\u2029c", false, SearchMode::contains, ", false, false)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.enter();
        h.reveal();
        h.router.performFind(c.query, c.backwards, c.mode, h.collect());
        ASSERT_EQ(h.editor.findScripts.size(), 1u);
        const std::string& script = h.editor.findScripts[0];
        const std::string head = "window.__mdEditor?.find(";
        ASSERT_EQ(script.rfind(head, 0), 0u) << script;
        ASSERT_GE(script.size(), head.size() + c.arguments.size());
        EXPECT_EQ(script.substr(script.size() - c.arguments.size()), c.arguments);
        // Cuts off the known head and tail to leave the quoted query. For the first case the
        // script is window.__mdEditor?.find("plain", false, false), and "plain" with its quotes
        // remains.
        const std::string literal = script.substr(head.size(), script.size() - head.size() - c.arguments.size());
        // Inside an HTML script element, a raw </script> would end the script early, and a raw
        // line break would end the string literal.
        EXPECT_EQ(literal.find("</"), std::string::npos);
        EXPECT_EQ(literal.find('\n'), std::string::npos);
        // Parsing the literal back shows that the escapes lose nothing of the query.
        EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), c.query) << literal;
    }
}

TEST(FindRouter, AnEditorAnswerThatIsNotAResultGivesNoMatches) {
    // Three wrong shapes: null, a plain string, and an object whose index is text instead of a
    // number.
    for (const auto& answer : {nlohmann::json(), nlohmann::json("text"), nlohmann::json{{"index", "1"}}}) {
        Harness h;
        h.enter();
        h.reveal();
        h.router.performFind("x", false, SearchMode::contains, h.collect());
        fire(h.editor.findReply, answer);
        // Exactly one empty result is expected: the completion still runs, so the caller is not
        // left waiting.
        EXPECT_EQ(h.results, std::vector<FindResult>{FindResult{}}) << answer.dump();
    }
}

TEST(FindRouter, WithoutAPreviewARequestIsOnlyRememberedAndStored) {
    concurrency::ManualMainLoop loop;
    FakeEditor editor;
    FindQueryStore store;
    EditModeSwitcher switcher(loop, loop.clock(), [&]() -> EditModeEditorPort& { return editor; });
    FindRouter router(switcher, store);
    // No preview was installed and edit mode was not entered, so neither side can search. The
    // completion is empty as well, which the router must accept.
    router.performFind("kept", false, SearchMode::contains, {});
    EXPECT_EQ(store.query(), "kept");
    EXPECT_EQ(router.activeFindQuery(), "kept");
    router.reapplyActiveFind();
    EXPECT_TRUE(editor.findScripts.empty());
}

TEST(FindQueryStore, TellsItsListenersOnlyOfAChangedQuery) {
    FindQueryStore store;
    Strings seen;
    store.signalChanged().connect([&] { seen.push_back(store.query()); });
    for (const char* query : {"a", "a", "", "", "b"}) store.setQuery(query);
    // Five calls give three signals. The repeated a and the repeated empty query are silent, while
    // the first empty one counts as a change from a.
    EXPECT_EQ(seen, (Strings{"a", "", "b"}));
    EXPECT_EQ(&FindQueryStore::shared(), &FindQueryStore::shared());
}

}  // namespace
}  // namespace sorvane::document::test
