// The live outline and inspector refresh while typing: coalescing, the
// panels shown, and stale results dropped at each stage.
#include "EditSessionFakes.h"

#include <gtest/gtest.h>

#include <functional>

namespace sorvane::editor::test {
namespace {

using namespace std::chrono_literals;

// One row of the refresh table. The counts cover the whole run: whatever act leaves unfinished is
// completed by the test body, which runs the worker and settles the main loop once more before
// comparing.
struct RefreshCase {
    const char* name;
    LivePanels panels;
    std::function<void(EditSessionHarness&)> act;  ///< after the editor opened with "A"
    // Every page read after the editor opened is counted, so a row that also saves or leaves the
    // editor has to include the reads those steps make.
    int reads;                                     ///< page reads for refreshes
    int builds;
    // The complete list of outlines that reached the window, in order. An empty list means that
    // each result was dropped or none was built.
    std::vector<std::string> applied;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name on failure instead
// of its raw bytes.
void PrintTo(const RefreshCase& row, std::ostream* out) { *out << row.name; }

class EditSessionLiveRefreshTest : public ::testing::TestWithParam<RefreshCase> {};

TEST_P(EditSessionLiveRefreshTest, Refreshes) {
    const auto& row = GetParam();
    EditSessionHarness h;
    h.window.panels = row.panels;
    // Without an interval no timed save can start and add page reads to the count.
    h.interval.reset();
    h.open("A");
    h.enterEditor();
    // Taken after the editor opened, so that reads made while opening it do not count.
    const int readsBefore = h.editor.reads;
    row.act(h);
    // A worker job only leaves its result waiting on the main loop, so the loop must be settled
    // after the worker for an outline to arrive.
    h.worker.runAll();
    h.settle();
    EXPECT_EQ(h.editor.reads - readsBefore, row.reads);
    EXPECT_EQ(h.builds, row.builds);
    EXPECT_EQ(h.window.liveOutlines, row.applied);
}

const LivePanels kInspector{false, true};
const LivePanels kNone{false, false};

const RefreshCase kRefreshCases[] = {
    {"TenChangesWithinATenthGiveOneReadAndOneComputation", kInspector,
     [](EditSessionHarness& h) {
         // The changes come at 0, 9, ... 81 ms and the loop ends at 90 ms, before a tenth has
         // passed. The advance after it reaches 190 ms, more than 100 ms after the last change, so
         // the single read finds "A9".
         for (int i = 0; i < 10; ++i) {
             h.type("A" + std::to_string(i));
             h.advance(9ms);
         }
         h.advance(100ms);
     },
     1, 1, {"A9"}},
    {"NoPanelShownNoReadNoComputation", kNone,
     [](EditSessionHarness& h) {
         h.type("B");
         h.advance(1s);
     },
     0, 0, {}},
    {"TheOutlineAloneIsEnough", LivePanels{true, false},
     [](EditSessionHarness& h) {
         h.type("B");
         h.advance(100ms);
     },
     1, 1, {"B"}},
    {"SwitchingThePanelOnMakesTheNextChangeRefresh", kNone,
     [](EditSessionHarness& h) {
         h.type("B");
         h.advance(100ms);
         h.window.panels = kInspector;
         h.type("C");
         h.advance(100ms);
     },
     1, 1, {"C"}},
    {"StaleAtTheTickEditorLeft", kInspector,
     [](EditSessionHarness& h) {
         h.type("B");
         h.window.editing = false;
         h.advance(100ms);
     },
     0, 0, {}},
    {"StaleAtThePageReplyTypingMovedOn", kInspector,
     [](EditSessionHarness& h) {
         // The reply for "B" is held back until "C" is typed. That read is wasted and builds
         // nothing; the second one, made once replies flow again, gives the only build.
         h.editor.holdReplies = true;
         h.type("B");
         h.advance(100ms);
         h.type("C");
         h.editor.answerOldest();
         h.settle();
         h.editor.holdReplies = false;
         h.advance(100ms);
     },
     2, 1, {"C"}},
    {"StaleAtTheWorkerTypingCancelsTheQueuedComputation", kInspector,
     [](EditSessionHarness& h) {
         h.type("B");
         h.advance(100ms);
         // Shows that the computation is queued but not yet run. Typing "C" must cancel it, so the
         // worker run that follows builds nothing and only "C" is counted.
         ASSERT_EQ(h.worker.jobs.size(), 1u);
         h.type("C");
         h.worker.runAll();
         h.advance(100ms);
     },
     2, 1, {"C"}},
    {"StaleAtApplyTypingDuringTheComputation", kInspector,
     [](EditSessionHarness& h) {
         h.type("B");
         h.advance(100ms);
         h.worker.runAll();  // built; its result waits on the main loop
         h.type("C");
         // Settling without advancing the clock leaves the refresh for "C" unstarted, hence one
         // read and no outline at all.
         h.settle();
     },
     1, 1, {}},
    {"StaleAtApplyEditorLeftDuringTheComputation", kInspector,
     [](EditSessionHarness& h) {
         h.type("B");
         h.advance(100ms);
         h.session->exitEditMode();
         h.worker.runAll();  // already running when the editor was left
     },
     2, 1, {}},
    {"ShowingAnotherDocumentEndsTheRefresh", kInspector,
     [](EditSessionHarness& h) {
         h.type("B");
         h.advance(100ms);
         h.worker.runAll();
         h.session->showDocument("X", "/docs/x.md");
     },
     1, 1, {}},
    {"ASaveRefreshesFromTheSavedText", kInspector,
     [](EditSessionHarness& h) {
         h.type("B");
         h.session->requestEditorCommit(false, {});
         h.settle();
         // The clock has not been advanced yet, so what the worker builds here comes from the save
         // and not from the typing delay.
         h.worker.runAll();
         h.settle();
         h.advance(100ms);  // the tick of the change was joined by the save's run
     },
     2, 2, {"B", "B"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, EditSessionLiveRefreshTest, ::testing::ValuesIn(kRefreshCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EditSessionLiveRefresh, AResultForTheFileBeforeASaveAsIsDropped) {
    EditSessionHarness h;
    h.window.panels = kInspector;
    h.open("A", false);
    h.enterEditor();
    h.type("B");
    h.session->requestEditorCommit(false, h.completion());
    h.settle();
    ASSERT_EQ(h.prompts.panels.size(), 1u);
    // The refresh runs while the save panel is still open, so its result belongs to a document
    // without a file.
    h.advance(100ms);
    h.worker.runAll();  // computed for the untitled text; waits on the loop
    h.prompts.answerPanel("/docs/new.md");
    h.settle();
    EXPECT_TRUE(h.window.liveOutlines.empty()) << "the untitled result must not reach the saved file's panels";
    h.worker.runAll();  // the save's own refresh
    h.settle();
    // Both results would read "B", so only their number and the moment of arrival tell the dropped
    // one from the save's own.
    EXPECT_EQ(h.window.liveOutlines, std::vector<std::string>{"B"});
    EXPECT_EQ(h.result(0), true);
}

}  // namespace
}  // namespace sorvane::editor::test
