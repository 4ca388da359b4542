// The autosave timer, its interval and the subtitle.
#include "EditSessionFakes.h"

#include "platform/defaults/UserDefaults.h"
#include "preview/core/PreferenceAccessors.h"

#include <gtest/gtest.h>

#include <functional>

namespace sorvane::editor::test {
namespace {

using namespace std::chrono_literals;
const std::filesystem::path kFile = EditSessionHarness::kFile;

// The test body sets the interval, opens the document and enters the editor before act runs, then
// settles before check, so act need not settle after its last step. An empty interval means
// autosave is off.
struct AutosaveCase {
    const char* name;
    std::optional<std::chrono::seconds> interval;
    std::function<void(EditSessionHarness&)> act;
    std::function<void(EditSessionHarness&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AutosaveCase. Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const AutosaveCase& row, std::ostream* out) { *out << row.name; }

class EditSessionAutosaveTest : public ::testing::TestWithParam<AutosaveCase> {};

TEST_P(EditSessionAutosaveTest, Runs) {
    EditSessionHarness h;
    h.interval = GetParam().interval;
    h.open("A");
    h.enterEditor();
    GetParam().act(h);
    h.settle();
    GetParam().check(h);
}

// The name becomes part of the test name, so it must be unique within the table and hold only
// letters, digits or underscores.
const AutosaveCase kAutosaveCases[] = {
    {"OffNeverSavesByItself", std::nullopt,
     [](EditSessionHarness& h) {
         h.type("B");
         // Two hours is longer than the largest interval the preference allows, 60 minutes, so a
         // timer started by mistake would have fired by now.
         h.advance(std::chrono::hours(2));
     },
     [](EditSessionHarness& h) {
         EXPECT_EQ(h.window.subtitle, "Edited");
         EXPECT_TRUE(h.disk.writes.empty());
     }},
    {"TwoSecondsAfterTheLastChange", std::chrono::seconds(2),
     [](EditSessionHarness& h) {
         h.type("B");
         h.advance(1500ms);
         h.type("C");
         // 3000 ms have passed since "B" but just 1500 ms since "C", so a timer that ran on from
         // the first change would already have written.
         h.advance(1500ms);
         h.type("D");
         h.advance(1999ms);
         EXPECT_TRUE(h.disk.writes.empty()) << "typing postpones the save";
         // This completes 2000 ms after "D", which is 5000 ms after "B". The single write then
         // holds the latest text, with no write for "B" or "C".
         h.advance(1ms);
     },
     [](EditSessionHarness& h) {
         ASSERT_EQ(h.disk.writes.size(), 1u);
         EXPECT_EQ(h.disk.writes[0].second, "D");
         EXPECT_EQ(h.window.subtitle, "");
         EXPECT_FALSE(h.session->isPerformingAutomaticSave());
     }},
    {"ChangedOnDiskShowsTheFailureForOneAndAHalfSeconds", std::chrono::seconds(2),
     [](EditSessionHarness& h) {
         h.type("B");
         // The editor holds "B", the baseline is "A" and the disk now says "D", so an automatic
         // save would overwrite somebody else's edit.
         h.disk.files[kFile] = "D";
         h.advance(2s);
         EXPECT_EQ(h.window.subtitle, "Auto-save failed");
         h.advance(1499ms);
         EXPECT_EQ(h.window.subtitle, "Auto-save failed");
         // 1499 ms and 1 ms make up the 1500 ms for which the failure is shown. The text is still
         // unsaved, so the subtitle goes back to "Edited" and not to empty.
         h.advance(1ms);
         EXPECT_EQ(h.window.subtitle, "Edited");
         EXPECT_TRUE(h.prompts.alerts.empty());
         // The user's Save then asks.
         h.session->requestEditorCommit(false, h.completion());
     },
     [](EditSessionHarness& h) {
         ASSERT_EQ(h.prompts.alerts.size(), 1u);
         EXPECT_EQ(h.prompts.alerts[0].kind, EditSessionAlert::Kind::externalEdit);
         EXPECT_TRUE(h.disk.writes.empty());
         // The alert has to be answered for the waiting request to end; the commit tests show that
         // this answer gives false and leaves the file as it is.
         h.prompts.answerAlert(2);
         h.settle();
     }},
    {"ASecondFailureRestartsTheFeedback", std::chrono::seconds(2),
     [](EditSessionHarness& h) {
         h.type("B");
         h.disk.files[kFile] = "D";
         h.advance(2s);
         // The first failure comes at 2 s, so its reset is due at 3.5 s. The shorter interval
         // brings the second failure at 3 s, inside that time, which moves the reset to 4.5 s.
         h.interval = std::chrono::seconds(1);
         h.session->autoSaveIntervalDidChange();
         h.advance(1s);
         // A long interval keeps a third attempt, and so a third failure, out of the remaining
         // time.
         h.interval = std::chrono::seconds(30);
         h.session->autoSaveIntervalDidChange();
         // This is 4 s, past the first reset at 3.5 s but before the second at 4.5 s, which the
         // last 500 ms then reach.
         h.advance(1s);
         EXPECT_EQ(h.window.subtitle, "Auto-save failed") << "the first failure's reset is void";
         h.advance(500ms);
     },
     [](EditSessionHarness& h) { EXPECT_EQ(h.window.subtitle, "Edited"); }},
    {"AManualSaveCancelsTheTimer", std::chrono::seconds(30),
     [](EditSessionHarness& h) {
         h.type("B");
         EXPECT_TRUE(h.session->hasAutoSaveTimer());
         h.session->requestEditorCommit(false, h.completion());
     },
     [](EditSessionHarness& h) {
         EXPECT_FALSE(h.session->hasAutoSaveTimer());
         EXPECT_EQ(h.window.subtitle, "");
     }},
    {"AChangedIntervalCountsFromThatMoment", std::chrono::seconds(30),
     [](EditSessionHarness& h) {
         h.type("B");
         // 20 s have already passed, more than the new interval of 2 s. The save must neither
         // happen at once nor wait for the old 30 s; it comes 2 s after the change of interval.
         h.advance(20s);
         h.interval = std::chrono::seconds(2);
         h.session->autoSaveIntervalDidChange();
         h.advance(1s);
         EXPECT_TRUE(h.disk.writes.empty());
         h.advance(1s);
     },
     [](EditSessionHarness& h) { EXPECT_EQ(h.disk.writes.size(), 1u); }},
    {"AFailedAutosaveIsRetriedAfterAnotherInterval", std::chrono::seconds(2),
     [](EditSessionHarness& h) {
         h.type("B");
         h.disk.refused.insert(kFile);
         h.advance(2s);
         // A refused write in an automatic save opens no panel, whereas a save the user asked for
         // does.
         EXPECT_TRUE(h.prompts.panels.empty());
         h.disk.refused.clear();
         // Nothing is typed between the two attempts, so the failed save itself must have started
         // the timer again.
         h.advance(2s);
     },
     [](EditSessionHarness& h) { EXPECT_EQ(h.disk.files[kFile], "B"); }},
    {"ShowingAnotherFileEndsTheTimerAndFeedback", std::chrono::seconds(2),
     [](EditSessionHarness& h) {
         h.type("B");
         h.disk.files[kFile] = "D";
         h.advance(2s);
         h.session->exitEditMode();
         h.settle();
         h.session->confirmUnsavedChanges(h.completion());
         h.settle();
         h.prompts.answerAlert(2);
         h.settle();
         // The clock has not been advanced since the failure, so its 1.5 s of feedback is still
         // running when the other document arrives and has to be ended by it.
         h.session->showDocument("X", "/docs/x.md");
     },
     [](EditSessionHarness& h) {
         EXPECT_EQ(h.window.subtitle, "");
         EXPECT_FALSE(h.session->autoSaveFailed());
     }},
};

// Stored settings read through the preference accessor: out-of-range
// numbers are brought into 1...60 minutes.
struct StoredIntervalCase {
    // An empty stored value leaves the key out altogether, which is not the same as storing 0. An
    // empty savesAfter means that no save is expected at all.
    const char* name;
    std::optional<std::int64_t> stored;
    std::optional<std::chrono::seconds> savesAfter;
};

class EditSessionStoredIntervalTest : public ::testing::TestWithParam<StoredIntervalCase> {};

TEST_P(EditSessionStoredIntervalTest, SavesAfterTheStoredInterval) {
    const auto& row = GetParam();
    auto defaults = platform::makeInMemoryDefaults();
    if (row.stored) defaults->setInteger("Sorvane.autoSaveIntervalMinutes", *row.stored);
    EditSessionHarness h;
    h.interval = preview::autoSaveInterval(*defaults);
    h.open("A");
    h.enterEditor();
    h.type("B");
    if (!row.savesAfter) {
        h.advance(std::chrono::hours(3));
        EXPECT_TRUE(h.disk.writes.empty());
        // Leaving here keeps the code below from dereferencing an empty savesAfter.
        return;
    }
    // Both sides of the limit are checked: for 30 s nothing may be written after 29 s, and one
    // more second must bring the single write.
    h.advance(*row.savesAfter - 1s);
    EXPECT_TRUE(h.disk.writes.empty());
    h.advance(1s);
    EXPECT_EQ(h.disk.writes.size(), 1u);
}

// 90 is cut to 60 minutes and -5 is raised to 1 minute, but some values are not clamped: 0 turns
// autosave off, while -2 and -30 stand for 2 and 30 seconds.
INSTANTIATE_TEST_SUITE_P(Cases, EditSessionStoredIntervalTest,
                         ::testing::Values(StoredIntervalCase{"Absent", std::nullopt, std::nullopt},
                                           StoredIntervalCase{"Zero", 0, std::nullopt},
                                           StoredIntervalCase{"TwoSeconds", -2, 2s},
                                           StoredIntervalCase{"ThirtySeconds", -30, 30s},
                                           StoredIntervalCase{"NinetyIsAnHour", 90, std::chrono::minutes(60)},
                                           StoredIntervalCase{"MinusFiveIsAMinute", -5, std::chrono::minutes(1)}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Cases, EditSessionAutosaveTest, ::testing::ValuesIn(kAutosaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::editor::test
