/*
 * Drives the switch between preview and editor through fake panes and a hand-driven loop, so each
 * answer, time-out and loop turn happens when the test says so. An entry loads the text, waits for
 * the page's ready report and the preview's anchor, scrolls, and reveals the editor. An exit asks
 * the editor for its anchor, runs the render step, brings the preview back, and ends with the
 * chrome and final steps. The tests reorder, delay or drop these answers and compare the shared
 * log.
 */
#include "document/core/EditModeSwitcher.h"

#include "EditModeFakes.h"
#include "platform/concurrency/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace sorvane::document::test {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// Copies first: the switcher may replace the handler while it runs.
template <class F, class... Args>
void fire(const F& handler, Args&&... args) {
    // A fatal assertion returns from this helper only, so an empty handler fails the test without
    // being called, but the test itself goes on.
    ASSERT_TRUE(handler);
    auto copy = handler;
    copy(std::forward<Args>(args)...);
}

struct Harness {
    // The loop, the log and the fakes are declared before the switcher and so outlive it: its
    // destructor and the steps still queued can use them.
    concurrency::ManualMainLoop loop;
    Strings log;
    FakePreview preview;
    FakeEditor editor;
    int editorsMade = 0;
    std::unique_ptr<EditModeSwitcher> switcher;

    Harness() {
        preview.log = &log;
        editor.log = &log;
        // Hands out the same fake each time; the count shows whether the switcher asked for an
        // editor again instead of keeping its first one.
        switcher = std::make_unique<EditModeSwitcher>(loop, loop.clock(), [this]() -> EditModeEditorPort& {
            ++editorsMade;
            return editor;
        });
        // Has to come before any entry, as the death test at the end shows.
        switcher->installPreview(preview);
    }

    editor::EditorExitSteps steps(const std::string& name) {
        // Render, chrome and final, in the order the switcher takes them. The name in each log
        // line tells the steps of several exits apart.
        return {[this, name] { log.push_back(name + " render"); }, [this, name] { log.push_back(name + " chrome"); },
                [this, name] { log.push_back(name + " final"); }};
    }

    void enter(bool autofocus = false) {
        switcher->enterEditMode("# Title\n", std::nullopt, autofocus);
        // Runs what the entry posted to the loop without moving the clock on, so the anchor
        // time-out is still ahead.
        loop.runUntilIdle();
    }

    /// Enters and lets every step of the entry answer at once.
    void enterAndReveal(std::optional<SourceScrollAnchor> anchor = SourceScrollAnchor{12.5, 0}, bool autofocus = false) {
        enter(autofocus);
        fire(editor.ready);
        fire(preview.anchorReply, anchor);
        // There is a scroll to complete only because the default metrics put the preview a quarter
        // of the way down; at the top none would be sent and this would fail.
        fire(editor.scrolled);
        loop.runUntilIdle();
        ASSERT_EQ(switcher->state(), EditModeState::editing);
    }

    std::vector<std::string> logSince(std::size_t start) const { return {log.begin() + long(start), log.end()}; }
};

TEST(EditModeSwitcher, RevealsTheEditorOnlyOnceItsPageIsReadyTheAnchorSettledAndThePageScrolled) {
    // Every order of the two answers ends the same way: one positioning with
    // the preview's anchor, then the reveal one loop turn later.
    for (const bool readyFirst : {true, false}) {
        SCOPED_TRACE(readyFirst ? "ready first" : "anchor first");
        Harness h;
        h.enter();
        EXPECT_EQ(h.switcher->state(), EditModeState::preparing);
        EXPECT_EQ(h.editor.presentation, EditorPresentation::preparing);
        EXPECT_EQ(h.editor.loads, Strings{"# Title\n"});
        if (readyFirst) {
            fire(h.editor.ready);
            // One answer alone must not move the page, whichever of the two it is.
            EXPECT_TRUE(h.editor.scrolls.empty());
            fire(h.preview.anchorReply, SourceScrollAnchor{7.25, 3});
        } else {
            fire(h.preview.anchorReply, SourceScrollAnchor{7.25, 3});
            EXPECT_TRUE(h.editor.scrolls.empty());
            fire(h.editor.ready);
        }
        ASSERT_EQ(h.editor.scrolls.size(), 1u);
        EXPECT_EQ(h.editor.scrolls[0].anchor, (std::pair<double, double>{7.25, 3}));
        fire(h.editor.scrolled);
        EXPECT_EQ(h.editor.presentation, EditorPresentation::preparing) << "the reveal waits one loop turn";
        h.loop.runUntilIdle();
        EXPECT_EQ(h.switcher->state(), EditModeState::editing);
        EXPECT_EQ(h.editor.presentation, EditorPresentation::shown);
        EXPECT_FALSE(h.preview.shown);
        // Runs past the quarter of a second after which a missing anchor is given up.
        h.loop.advance(1s);
        EXPECT_EQ(h.editor.scrolls.size(), 1u) << "the anchor time-out of a settled entry does nothing";
    }
}

// A load into the live page need not wait for ready before it scrolls, so the position goes out as
// soon as the anchor is known. If that scroll completes before the ready report, it may have moved
// the old content, and the same entry has to position the page again.
TEST(EditModeSwitcher, AnInPlaceLoadGetsItsScrollBeforeReadyAndIsRevealedOnceBothAreDone) {
    struct Case {
        const char* name;
        bool scrolledBeforeReady;  // the page moved before it reported ready
        std::size_t scrolls;
    };
    const Case cases[] = {
        {"scroll done with the ready frame", false, 1},
        {"scroll done in the page the load replaced", true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.editor.inPlace = true;
        h.enter();
        fire(h.preview.anchorReply, SourceScrollAnchor{7.25, 3});
        ASSERT_EQ(h.editor.scrolls.size(), 1u) << "sent right behind the load";
        EXPECT_EQ(h.editor.scrolls[0].anchor, (std::pair<double, double>{7.25, 3}));
        if (c.scrolledBeforeReady) {
            // This completion comes too early to count: the editor stays unseen and the move is
            // repeated once the page is ready, which makes two scrolls.
            fire(h.editor.scrolled);
            h.loop.runUntilIdle();
            EXPECT_EQ(h.editor.scrolls.size(), 1u) << "the second move waits for ready";
            fire(h.editor.ready);
            ASSERT_EQ(h.editor.scrolls.size(), 2u);
            fire(h.editor.scrolled);
        } else {
            fire(h.editor.ready);
            EXPECT_EQ(h.editor.presentation, EditorPresentation::preparing) << "ready alone reveals nothing";
            fire(h.editor.scrolled);
        }
        EXPECT_EQ(h.editor.presentation, EditorPresentation::preparing) << "the reveal waits one loop turn";
        h.loop.runUntilIdle();
        EXPECT_EQ(h.switcher->state(), EditModeState::editing);
        EXPECT_EQ(h.editor.scrolls.size(), c.scrolls);
    }
}

TEST(EditModeSwitcher, AnExitBeforeTheEditorIsReadyKeepsItUnseenAndLateCallbacksChangeNothing) {
    Harness h;
    h.enter();
    // Copies, because the exit may replace or clear what the fakes hold, and these are to be
    // delivered after it is over.
    auto lateReady = h.editor.ready;
    auto lateAnchor = h.preview.anchorReply;
    const auto entered = h.log.size();
    h.switcher->exitEditMode(true, h.steps("exit"));
    EXPECT_EQ(h.switcher->state(), EditModeState::exiting);
    // The editor is asked for its anchor even though it was never revealed; with no anchor there
    // is nothing for the preview to restore, so the exit need not wait.
    fire(h.editor.anchorReply, std::nullopt);
    h.loop.runUntilIdle();

    EXPECT_EQ(h.switcher->state(), EditModeState::preview);
    EXPECT_EQ(h.logSince(entered), (Strings{"exit render", "editor hidden", "preview shown", "exit chrome", "exit final"}));

    const auto before = h.log.size();
    fire(lateReady);
    fire(lateAnchor, SourceScrollAnchor{3, 0});
    // Two seconds outlast both the anchor wait of the entry and the fallback of the exit, so a
    // timer left behind would show in the log.
    h.loop.advance(2s);
    EXPECT_EQ(h.switcher->state(), EditModeState::preview);
    EXPECT_TRUE(h.editor.scrolls.empty());
    EXPECT_FALSE(h.editor.wasEverShown);
    EXPECT_TRUE(h.preview.shown);
    EXPECT_EQ(h.logSince(before), Strings{});
}

// Only the first exit has an editor to leave, so it alone asks for an anchor and swaps the panes.
// The queued ones run just their three steps, each exit complete before the next begins, and the
// third runs its render step although it passed false.
TEST(EditModeSwitcher, ExitsArrivingDuringAnExitRunAfterItInOrder) {
    Harness h;
    h.enterAndReveal();
    h.switcher->exitEditMode(true, h.steps("first"));
    h.switcher->exitEditMode(true, h.steps("second"));
    h.switcher->exitEditMode(false, h.steps("third"));
    EXPECT_EQ(h.editor.anchorQuestions, 1);
    const auto before = h.log.size();
    fire(h.editor.anchorReply, std::nullopt);
    EXPECT_EQ(h.logSince(before), (Strings{"first render", "editor hidden", "preview shown", "first chrome",
                                           "first final", "second render", "second chrome", "second final",
                                           "third render", "third chrome", "third final"}));
    EXPECT_EQ(h.switcher->state(), EditModeState::preview);
}

TEST(EditModeSwitcher, WithoutAnAnswerTheAnchorWaitEndsAtAQuarterSecondOnce) {
    Harness h;
    // Halfway down: 1200 / (3000 - 600) = 0.5, the fraction the editor gets when no anchor
    // arrives.
    h.preview.metrics = {1200, 600, 3000};
    h.enter();
    fire(h.editor.ready);
    h.loop.advance(249ms);
    EXPECT_TRUE(h.editor.scrolls.empty());
    // 249 ms and 1 ms make the 250 ms at which the wait gives up, so the two checks pin the limit
    // from both sides.
    h.loop.advance(1ms);
    ASSERT_EQ(h.editor.scrolls.size(), 1u);
    EXPECT_EQ(h.editor.scrolls[0].anchor, std::nullopt);
    EXPECT_DOUBLE_EQ(h.editor.scrolls[0].progress, 0.5);

    // A late answer does not move the editor a second time.
    fire(h.preview.anchorReply, SourceScrollAnchor{40, 0});
    h.loop.advance(1s);
    EXPECT_EQ(h.editor.scrolls.size(), 1u);
    fire(h.editor.scrolled);
    h.loop.runUntilIdle();
    EXPECT_EQ(h.switcher->state(), EditModeState::editing);
}

// After the anchor is handed over the preview stays hidden until it reports the anchor restored,
// at most 600 ms. Whichever comes first ends the exit, and the other must not end it a second
// time.
TEST(EditModeSwitcher, ThePreviewTakesItsPlaceBackWhenTheAnchorIsRestoredOrAfterSixTenthsOfASecond) {
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> restoredAt;  // nothing: the preview never reports
        std::chrono::milliseconds shownAt;
    };
    const Case cases[] = {
        {"reported at 100 ms", 100ms, 100ms},
        {"never reported", std::nullopt, 600ms},
        {"reported after the fallback", 900ms, 600ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.enterAndReveal();
        h.switcher->exitEditMode(true, h.steps("exit"));
        fire(h.editor.anchorReply, SourceScrollAnchor{20, 4});
        ASSERT_EQ(h.preview.pendingAnchor, (SourceScrollAnchor{20, 4}));
        EXPECT_EQ(h.log.back(), "exit render") << "the render comes after the anchor was handed over";
        // Copied now, since finishing the exit may empty the slot and the last case still calls it
        // afterwards.
        auto restored = h.preview.restored;

        // Stops 1 ms short, at 99 or 599 ms, to show that nothing ended the exit early.
        h.loop.advance(c.shownAt - 1ms);
        EXPECT_EQ(h.switcher->state(), EditModeState::exiting);
        if (c.restoredAt == c.shownAt) {
            h.loop.advance(1ms);
            fire(restored);
        } else {
            h.loop.advance(1ms);
        }
        EXPECT_EQ(h.switcher->state(), EditModeState::preview);
        // Here rendering stays true and the fake does not drop the anchor by itself, so the
        // switcher must have withdrawn it.
        EXPECT_EQ(h.preview.pendingAnchor, std::nullopt);
        // Brings the time since the anchor was handed over to two seconds in each case.
        h.loop.advance(2s - c.shownAt);
        // An empty optional compares less than any value, so the case that never reports is
        // skipped here; only the one at 900 ms fires late.
        if (c.restoredAt > c.shownAt) fire(restored);
        EXPECT_EQ(std::count(h.log.begin(), h.log.end(), "exit final"), 1);
        EXPECT_EQ(std::count(h.log.begin(), h.log.end(), "preview shown"), 2);  // entry and exit
    }
}

// In both cases no restored report can be expected, so the exit must finish inside the editor's
// reply, without a loop turn or the 600 ms fallback. The second case drops an anchor that it did
// get.
TEST(EditModeSwitcher, AnExitWithoutAnAnchorOrWithoutARenderShowsThePreviewRightAfterTheRender) {
    struct Case {
        const char* name;
        bool renderWanted;
        std::optional<SourceScrollAnchor> anchor;
    };
    const Case cases[] = {
        {"no anchor from the editor", true, std::nullopt},
        {"no render to restore it", false, SourceScrollAnchor{5, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.enterAndReveal();
        h.switcher->exitEditMode(c.renderWanted, h.steps("exit"));
        const auto before = h.log.size();
        fire(h.editor.anchorReply, c.anchor);
        EXPECT_EQ(h.logSince(before),
                  (Strings{"exit render", "editor hidden", "preview shown", "exit chrome", "exit final"}));
        EXPECT_EQ(h.preview.pendingAnchor, std::nullopt);
    }
}

TEST(EditModeSwitcher, AnExitWhoseRenderStartsNoneRestoresTheAnchorRightAfterIt) {
    Harness h;
    h.enterAndReveal();
    // With this off, the fake restores the pending anchor and reports back as soon as the switcher
    // asks, which it has to do after the render step; before it, the preview could not know
    // whether a render was coming.
    h.preview.rendering = false;  // the preview shows the editor's text already
    h.switcher->exitEditMode(true, h.steps("exit"));
    const auto before = h.log.size();
    fire(h.editor.anchorReply, SourceScrollAnchor{20, 4});
    EXPECT_EQ(h.logSince(before), (Strings{"exit render", "editor hidden", "preview shown", "exit chrome", "exit final"}));
    EXPECT_EQ(h.preview.pendingAnchor, std::nullopt);
    EXPECT_EQ(h.switcher->state(), EditModeState::preview);
    h.loop.advance(2s);
    EXPECT_EQ(std::count(h.log.begin(), h.log.end(), "exit final"), 1) << "the fallback finds nothing left to do";
}

// Progress is the offset divided by the content height less the visible height, and the anchor is
// asked for at the offset divided by the zoom. For the last case that is 900 / (3000 - 600) =
// 0.375 and 900 / 1.5 = 600. A page shorter than its view gives 0, and 0.6 of 2400 is close enough
// to the top to count as 0 too, though the anchor is still asked for at 0.6.
TEST(EditModeSwitcher, ThePreviewsScrollFractionAndZoomGoToTheEditor) {
    struct Case {
        const char* name;
        ScrollMetrics metrics;
        double zoom;
        double progress;
        double anchorAskedAt;
    };
    const Case cases[] = {
        {"a page that cannot scroll", {0, 600, 400}, 1.0, 0, 0},
        {"a fraction of a point below the top", {0.6, 600, 3000}, 1.0, 0, 0.6},
        {"scrolled to the end", {2400, 600, 3000}, 1.0, 1, 2400},
        {"a third of the way", {800, 600, 3000}, 1.0, 1.0 / 3, 800},
        {"zoomed to 1.5", {900, 600, 3000}, 1.5, 0.375, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.preview.metrics = c.metrics;
        h.preview.zoom = c.zoom;
        h.enter();
        ASSERT_EQ(h.preview.anchorQuestions.size(), 1u);
        EXPECT_DOUBLE_EQ(h.preview.anchorQuestions[0], c.anchorAskedAt);
        EXPECT_DOUBLE_EQ(h.editor.zoom, c.zoom);
        fire(h.editor.ready);
        fire(h.preview.anchorReply, SourceScrollAnchor{4, 0});
        if (c.progress == 0) {
            // The freshly loaded page is at its top already.
            EXPECT_TRUE(h.editor.scrolls.empty());
            // With no scroll to wait for, the second answer itself completes the entry; the loop
            // is not run in between.
            EXPECT_EQ(h.switcher->state(), EditModeState::editing);
            continue;
        }
        ASSERT_EQ(h.editor.scrolls.size(), 1u);
        EXPECT_DOUBLE_EQ(h.editor.scrolls[0].progress, c.progress);
        EXPECT_EQ(h.editor.scrolls[0].anchor, (std::pair<double, double>{4, 0}));
    }
}

// An entry during an exit is dropped, not queued: its text is not loaded, its wish for focus is
// ignored, and the exit runs on to the preview.
TEST(EditModeSwitcher, EnteringWhileTheExitRunsReturnsTheCachedEditorAndSwitchesNothing) {
    Harness h;
    h.enterAndReveal();
    h.switcher->exitEditMode(true, h.steps("exit"));
    auto& again = h.switcher->enterEditMode("# Other\n", std::nullopt, true);
    EXPECT_EQ(&again, &h.editor);
    EXPECT_EQ(h.editorsMade, 1);
    EXPECT_EQ(h.editor.loads.size(), 1u);
    EXPECT_EQ(h.editor.focusCount, 0);
    EXPECT_EQ(h.switcher->state(), EditModeState::exiting);
    fire(h.editor.anchorReply, std::nullopt);
    EXPECT_EQ(h.switcher->state(), EditModeState::preview);
    EXPECT_EQ(h.log.back(), "exit final");
}

// A second entry must not start the sequence over: the state stays, and the preview is not asked
// for another anchor. The first entry did not want the focus and the second does, so a shown
// editor takes it at once, while an unseen one has the wish remembered until its reveal.
TEST(EditModeSwitcher, EnteringAgainWhilePreparingOrShownOnlyLoadsTheText) {
    for (const bool revealed : {false, true}) {
        SCOPED_TRACE(revealed ? "shown" : "preparing");
        Harness h;
        if (revealed) h.enterAndReveal(); else h.enter();
        const auto state = h.switcher->state();
        h.switcher->enterEditMode("# Second\n", std::nullopt, true);
        EXPECT_EQ(h.editor.loads.back(), "# Second\n");
        EXPECT_EQ(h.editor.focusCount, revealed ? 1 : 0) << "an unseen editor never takes the focus";
        EXPECT_EQ(h.switcher->state(), state);
        EXPECT_EQ(h.preview.anchorQuestions.size(), 1u);
        if (!revealed) {
            fire(h.editor.ready);
            fire(h.preview.anchorReply, std::nullopt);
            fire(h.editor.scrolled);
            h.loop.runUntilIdle();
            EXPECT_EQ(h.editor.focusCount, 1) << "it takes it on reveal";
        }
    }
}

TEST(EditModeSwitcher, TheEditorTakesKeyboardFocusOnRevealOnlyWhenAskedAndOnce) {
    for (const bool autofocus : {false, true}) {
        SCOPED_TRACE(autofocus ? "autofocus" : "no autofocus");
        Harness h;
        h.enter(autofocus);
        EXPECT_EQ(h.editor.focusCount, 0) << "not while it is unseen";
        fire(h.editor.ready);
        fire(h.preview.anchorReply, std::nullopt);
        fire(h.editor.scrolled);
        h.loop.runUntilIdle();
        // The fake still holds the completion, so this repeats it after the reveal; neither the
        // reveal nor the focus may happen again.
        fire(h.editor.scrolled);  // a stray second completion
        h.loop.runUntilIdle();
        EXPECT_EQ(h.editor.focusCount, autofocus ? 1 : 0);
    }
}

// With no editor made there is no anchor to ask for and no pane to swap, so the steps run inside
// the call.
TEST(EditModeSwitcher, ExitingWithNoEditorShownRunsTheStepsAtOnce) {
    Harness h;
    h.switcher->exitEditMode(true, h.steps("alone"));
    EXPECT_EQ(h.log, (Strings{"alone render", "alone chrome", "alone final"}));
    EXPECT_EQ(h.editorsMade, 0);
}

// Pairs come 100 ms apart, faster than an exit can end. Pair 0 gets an anchor that the preview
// never reports restored, so its exit lasts until the 600 ms fallback; pairs 1 to 5 arrive
// meanwhile, their entries dropped and their exits queued. Each of the twenty exits must still
// reach its final step once.
TEST(EditModeSwitcher, TwentyQuickPairsEndInThePreviewWithOneEditor) {
    Harness h;
    int answered = 0;
    for (int i = 0; i < 20; ++i) {
        h.switcher->enterEditMode("# " + std::to_string(i) + "\n", std::nullopt, true);
        if (i % 3 == 0 && h.editor.ready) fire(h.editor.ready);
        h.switcher->exitEditMode(true, h.steps("pair"));
        // Answers only a question not answered before, as the fake keeps the old reply and would
        // otherwise deliver it again.
        if (h.editor.anchorQuestions > answered) {
            ++answered;
            fire(h.editor.anchorReply, i % 2 ? std::nullopt : std::optional(SourceScrollAnchor{1, 0}));
        }
        h.loop.advance(100ms);
    }
    h.loop.advance(2s);
    EXPECT_EQ(h.switcher->state(), EditModeState::preview);
    EXPECT_EQ(h.editorsMade, 1);
    EXPECT_EQ(h.editor.presentation, EditorPresentation::hidden);
    // Every exit follows its entry without a loop turn between them, so no reveal gets its chance.
    EXPECT_FALSE(h.editor.wasEverShown);
    EXPECT_TRUE(h.preview.shown);
    EXPECT_EQ(std::count(h.log.begin(), h.log.end(), "pair final"), 20);
}

// Closing destroys the switcher while one exit waits and another is queued. The chrome and final
// steps of both must still run, once and in order, but the panes must no longer be touched, so no
// visibility change may appear in the log.
TEST(EditModeSwitcher, AfterTheWindowClosesMidExitTheExitsStillFinish) {
    struct Case {
        const char* name;
        bool answerAnchorBeforeClose;
    };
    for (const Case c : {Case{"waiting for the editor's anchor", false}, Case{"waiting for the preview", true}}) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.enterAndReveal();
        h.switcher->exitEditMode(true, h.steps("exit"));
        h.switcher->exitEditMode(true, h.steps("queued"));
        auto anchorReply = h.editor.anchorReply;
        if (c.answerAnchorBeforeClose) fire(anchorReply, SourceScrollAnchor{9, 0});
        // Still empty when the anchor was not answered before the close, hence the check before it
        // is fired below.
        auto restored = h.preview.restored;
        h.switcher.reset();
        const auto before = h.log.size();
        h.loop.runUntilIdle();
        // The answers come after the switcher is gone, so its callbacks must cope with that and
        // not run the steps again.
        if (!c.answerAnchorBeforeClose) fire(anchorReply, SourceScrollAnchor{9, 0});
        if (restored) fire(restored);
        h.loop.advance(1s);
        EXPECT_EQ(h.logSince(before), (Strings{"exit chrome", "exit final", "queued chrome", "queued final"}));
    }
}

#ifndef NDEBUG
// Built only in debug builds, since the check is compiled out with NDEBUG. The statement runs in a
// child process, so the abort does not end the test program, and GoogleTest runs suites named
// DeathTest first.
TEST(EditModeSwitcherDeathTest, EnteringBeforeThePreviewIsInstalledIsAProgrammingError) {
    concurrency::ManualMainLoop loop;
    FakeEditor editor;
    EditModeSwitcher switcher(loop, loop.clock(), [&]() -> EditModeEditorPort& { return editor; });
    EXPECT_DEATH(switcher.enterEditMode("x", std::nullopt, false),
                 "Edit mode requested before the content view was installed");
}
#endif

}  // namespace
}  // namespace sorvane::document::test
