// The commit chain: requests joining a running commit, decisions on the
// editor's text against the baseline and the disk, chaining, leaving.
#include "EditSessionFakes.h"

#include <gtest/gtest.h>

#include <functional>

namespace sorvane::editor::test {
namespace {

using namespace std::chrono_literals;

// Rows set no interval and run on the harness's own, under which an automatic save starts within 2
// s of typing. Each row begins in the open editor with "A" as the baseline.
struct CommitCase {
    const char* name;
    std::function<void(EditSessionHarness&)> act;
    std::function<void(EditSessionHarness&)> check;
};

void PrintTo(const CommitCase& row, std::ostream* out) { *out << row.name; }

class EditSessionCommitTest : public ::testing::TestWithParam<CommitCase> {};

// A failed ASSERT inside act returns from that lambda alone; the body still settles and runs
// check, so one cause can report several failures.
TEST_P(EditSessionCommitTest, Runs) {
    EditSessionHarness h;
    h.open("A");
    h.enterEditor();
    GetParam().act(h);
    h.settle();
    GetParam().check(h);
}

// A save-and-leave whose first write succeeds while "C" is typed, and whose
// write of "C" is refused (the panel cancelled), so the editor stays open on
// a file holding "B"; then the editor is left.
void leaveAfterASaveAndLeaveWhoseSecondWriteFailed(EditSessionHarness& h) {
    h.type("B");
    // Reads of the page now queue up until answerOldest is called, which lets a case type between
    // a read and its reply.
    h.editor.holdReplies = true;
    // The first argument asks to leave the editor once the text is saved.
    h.session->requestEditorCommit(true, h.completion());
    h.settle();
    h.type("C");
    // The reply carries the text as it was when the read was made, so "B" is written although the
    // editor already holds "C". The later change then brings a second read, which is held in turn.
    h.editor.answerOldest();
    h.settle();
    ASSERT_EQ(h.disk.files[EditSessionHarness::kFile], "B");
    // The refusal must come after the write of "B" and before the second reply; set earlier, it
    // would stop the first write as well.
    h.disk.refused.insert(EditSessionHarness::kFile);
    h.editor.answerOldest();
    h.settle();
    h.prompts.answerPanel(std::nullopt);
    h.settle();
    // ASSERT needs a function returning void and leaves this helper alone, so the calling case
    // goes on after a failure here.
    ASSERT_EQ(h.result(0), false);
    ASSERT_TRUE(h.window.editing);
    // Leaving reads the page too, so a held reply would stall exitEditMode. Writes are allowed
    // again so that the caller's next save can succeed.
    h.editor.holdReplies = false;
    h.disk.refused.clear();
    // After this the editor is closed, the draft is "C", and both the baseline and the file hold
    // "B".
    h.session->exitEditMode();
    h.settle();
}

const CommitCase kCommitCases[] = {
    {"TwoRequestsDuringACommitGiveOneFurtherCommit",
     [](EditSessionHarness& h) {
         h.type("B");
         h.editor.holdReplies = true;
         h.session->requestEditorCommit(false, h.completion());
         h.session->requestEditorCommit(false, h.completion());
         // The first request starts a commit; the other two arrive while it runs and share a
         // single follow-up commit instead of getting one each.
         h.session->requestEditorCommit(false, h.completion());
         h.settle();
         h.editor.answerOldest();
         h.settle();
         ASSERT_EQ(h.editor.held.size(), 1u);
         // The first commit has already written "B", yet its completion waits, because completions
         // are answered when the whole chain ends.
         EXPECT_FALSE(h.result(0).has_value()) << "the chain has not ended yet";
         h.editor.answerOldest();
     },
     [](EditSessionHarness& h) {
         EXPECT_EQ(h.editor.reads, 2);
         EXPECT_EQ(h.session->commitStatistics().started, 2u);
         for (int i = 0; i < 3; ++i) EXPECT_EQ(h.result(i), true) << i;
         // The second commit reads "B" again, finds it equal to the new baseline with the file
         // unchanged, and so has nothing to write.
         EXPECT_EQ(h.disk.writes.size(), 1u);
     }},
    {"SaveEqualToTheBaselineWithTheFileUnchangedWritesNothing",
     [](EditSessionHarness& h) {
         // Typing reports a change even though the text ends up equal to the baseline. The commit
         // compares the texts, so it clears the unsaved state without touching the file.
         h.type("A");
         h.session->requestEditorCommit(false, h.completion());
     },
     [](EditSessionHarness& h) {
         EXPECT_TRUE(h.disk.writes.empty());
         EXPECT_FALSE(h.session->hasUnsavedEditorChanges());
         EXPECT_EQ(h.result(0), true);
         EXPECT_EQ(h.window.subtitle, "");
     }},
    {"SaveEqualToTheBaselineWithTheFileChangedTakesTheDiskText",
     [](EditSessionHarness& h) {
         h.type("A");
         // Text and baseline are both "A", so the user has nothing of their own to lose and the
         // disk's "D" can be taken without asking.
         h.disk.files[EditSessionHarness::kFile] = "D";
         h.session->requestEditorCommit(false, h.completion());
     },
     [](EditSessionHarness& h) {
         EXPECT_TRUE(h.prompts.alerts.empty());
         EXPECT_TRUE(h.disk.writes.empty());
         EXPECT_EQ(h.session->currentMarkdown(), "D");
         EXPECT_EQ(h.session->editorBaselineMarkdown(), "D");
         // Taking the disk text must reach the editor page and the preview as well as the session;
         // an editor still showing "A" would put the old text back at the next save.
         EXPECT_EQ(h.editor.loads.back(), "D");
         EXPECT_EQ(h.window.renders.back(), "D");
         EXPECT_EQ(h.session->editorChangeRevision(), 0);
         EXPECT_FALSE(h.session->hasUnsavedEditorChanges());
         EXPECT_EQ(h.result(0), true);
     }},
    {"TypingDuringAManualSaveStartsASecondCommitAtOnce",
     [](EditSessionHarness& h) {
         h.type("B");
         h.editor.holdReplies = true;
         h.session->requestEditorCommit(false, h.completion());
         h.settle();
         // The read holding "B" is already under way, so this change belongs to a later revision
         // than the one being saved.
         h.type("C");
         h.editor.answerOldest();
         h.settle();
         EXPECT_TRUE(h.session->hasUnsavedEditorChanges()) << "the revision moved on";
         // No further request was made and the clock was not advanced; the running chain itself
         // started this read because of the newer change.
         ASSERT_EQ(h.editor.held.size(), 1u) << "the next commit reads at once";
         h.editor.answerOldest();
     },
     [](EditSessionHarness& h) {
         ASSERT_EQ(h.disk.writes.size(), 2u);
         EXPECT_EQ(h.disk.writes[0].second, "B");
         EXPECT_EQ(h.disk.writes[1].second, "C");
         EXPECT_FALSE(h.session->hasUnsavedEditorChanges());
         EXPECT_EQ(h.result(0), true);
     }},
    {"TypingDuringAnAutomaticSaveOnlyRestartsTheTimer",
     [](EditSessionHarness& h) {
         h.type("B");
         h.editor.holdReplies = true;
         // The timer and not a request starts this commit, which is what makes it automatic and
         // gives it the other rule for later typing.
         h.advance(2s);
         ASSERT_EQ(h.editor.held.size(), 1u);
         h.type("C");
         h.editor.answerOldest();
         h.settle();
         // After an automatic save the newer text waits for the timer. Committing at once would
         // save during continuous typing, which the timer is there to postpone.
         EXPECT_TRUE(h.editor.held.empty()) << "no second commit at once";
         EXPECT_TRUE(h.session->hasAutoSaveTimer());
         h.advance(2s);
         h.editor.answerOldest();
     },
     [](EditSessionHarness& h) {
         ASSERT_EQ(h.disk.writes.size(), 2u);
         EXPECT_EQ(h.disk.writes[1].second, "C");
         EXPECT_FALSE(h.session->hasUnsavedEditorChanges());
     }},
    {"SaveAndLeaveWithTypingLeavesOnlyAfterACleanCommit",
     [](EditSessionHarness& h) {
         h.type("B");
         h.editor.holdReplies = true;
         h.session->requestEditorCommit(true, h.completion());
         h.settle();
         h.type("C");
         h.editor.answerOldest();
         h.settle();
         // "B" is written, but "C" is newer, so the editor stays open and the completion waits.
         // Leaving now would close the editor on text not yet in the file.
         EXPECT_TRUE(h.window.editing);
         EXPECT_FALSE(h.result(0).has_value());
         h.editor.answerOldest();
     },
     [](EditSessionHarness& h) {
         EXPECT_FALSE(h.window.editing);
         EXPECT_EQ(h.disk.files[EditSessionHarness::kFile], "C");
         EXPECT_FALSE(h.session->editorBaselineMarkdown().has_value());
         EXPECT_EQ(h.result(0), true);
     }},
    // The first write of a save-and-leave succeeded, the one of the text
    // typed meanwhile did not; the editor stays open on a file that holds the
    // first text. Leaving it afterwards must keep the typed text as unsaved,
    // and the next save must write it, not take the file's text instead.
    {"SaveAndLeaveWhoseSecondWriteFailsKeepsTheLaterText",
     [](EditSessionHarness& h) {
         leaveAfterASaveAndLeaveWhoseSecondWriteFailed(h);
         EXPECT_TRUE(h.session->hasUnsavedEditorChanges());
         EXPECT_EQ(h.session->editorDraftMarkdown(), "C");
         // The editor is closed, so the draft "C" is what gets saved. It differs from the baseline
         // "B", and the file still equals that baseline, so it is written without asking. Had the
         // baseline become "C", the save would see no change of the user's and take "B" from the
         // disk.
         h.session->requestEditorCommit(false, h.completion());
     },
     [](EditSessionHarness& h) {
         EXPECT_EQ(h.disk.files[EditSessionHarness::kFile], "C");
         EXPECT_EQ(h.session->currentMarkdown(), "C");
         EXPECT_FALSE(h.session->hasUnsavedEditorChanges());
         // Result 0 belongs to the failed save-and-leave in the helper; this request is the second
         // completion.
         EXPECT_EQ(h.result(1), true);
     }},
    // The same state, met by entering the editor again: the draft must stay
    // unsaved, not become the text known to be on disk.
    {"SaveAndLeaveWhoseSecondWriteFailsKeepsTheDraftUnsavedOnReentry",
     [](EditSessionHarness& h) {
         leaveAfterASaveAndLeaveWhoseSecondWriteFailed(h);
         h.session->enterEditMode(false);
         h.settle();
     },
     [](EditSessionHarness& h) {
         // The editor is filled from the draft "C" while the baseline stays at "B". That
         // difference is what keeps the text marked as unsaved.
         EXPECT_EQ(h.editor.loads.back(), "C");
         EXPECT_TRUE(h.session->hasUnsavedEditorChanges());
         EXPECT_EQ(h.window.subtitle, "Edited");
         EXPECT_EQ(h.session->editorBaselineMarkdown(), "B");
     }},
    {"LeavingWithUnsavedTextKeepsDraftAndBaseline",
     [](EditSessionHarness& h) {
         h.type("B");
         h.session->exitEditMode();
     },
     [](EditSessionHarness& h) {
         EXPECT_FALSE(h.window.editing);
         EXPECT_EQ(h.session->editorDraftMarkdown(), "B");
         EXPECT_EQ(h.session->editorBaselineMarkdown(), "A");
         // The session and the window go on with the draft "B" while the file keeps "A"; the kept
         // baseline lets a later save tell whether the disk has changed since.
         EXPECT_EQ(h.session->currentMarkdown(), "B");
         EXPECT_EQ(h.window.documentText, "B");
         EXPECT_EQ(h.window.subtitle, "Edited");
         EXPECT_TRUE(h.disk.writes.empty()) << "leaving never writes the file";
     }},
    {"LeavingWithTheBaselineTextClearsDraftAndBaseline",
     [](EditSessionHarness& h) {
         h.type("A");
         h.session->exitEditMode();
     },
     [](EditSessionHarness& h) {
         // With the text equal to the baseline there is nothing to carry over, so both values are
         // dropped and a later save has no draft to write.
         EXPECT_FALSE(h.session->editorDraftMarkdown().has_value());
         EXPECT_FALSE(h.session->editorBaselineMarkdown().has_value());
         EXPECT_FALSE(h.session->hasUnsavedEditorChanges());
     }},
    {"LeavingWhenThePageGivesNoTextBeepsAndStays",
     [](EditSessionHarness& h) {
         h.type("B");
         // An empty text makes the page answer without any. Leaving depends on that answer, so the
         // editor must stay open or the typed "B" would be lost.
         h.editor.text.reset();
         h.session->exitEditMode();
     },
     [](EditSessionHarness& h) {
         EXPECT_EQ(h.prompts.beeps, 1);
         EXPECT_TRUE(h.window.editing);
         EXPECT_TRUE(h.session->hasUnsavedEditorChanges());
     }},
    {"ADraftIsSavedWhileTheEditorIsClosed",
     [](EditSessionHarness& h) {
         h.type("B");
         h.session->exitEditMode();
         // Leaving reads the page asynchronously, so the draft exists after this settle; the
         // request that follows is then served from the draft and not from an open editor.
         h.settle();
         h.session->requestEditorCommit(false, h.completion());
     },
     [](EditSessionHarness& h) {
         EXPECT_EQ(h.disk.files[EditSessionHarness::kFile], "B");
         EXPECT_FALSE(h.session->editorDraftMarkdown().has_value());
         EXPECT_FALSE(h.session->hasUnsavedEditorChanges());
         EXPECT_EQ(h.result(0), true);
     }},
    // A change the page never reported must not end as a save that wrote
    // nothing, and must not leave the chain hanging.
    {"UnreportedChangeWithTheFileChangedOnDiskAsksAndEnds",
     [](EditSessionHarness& h) {
         // Setting the text directly, and not through type, changes the page without a report to
         // the session, so the commit can learn of "B" by reading alone.
         h.editor.text = "B";
         h.disk.files[EditSessionHarness::kFile] = "D";
         h.session->requestEditorCommit(false, h.completion());
         h.settle();
         ASSERT_EQ(h.prompts.alerts.size(), 1u);
         EXPECT_EQ(h.prompts.alerts[0].kind, EditSessionAlert::Kind::externalEdit);
         // Editor "B", baseline "A" and disk "D" all differ, so the session has to ask. This
         // answer ends the request with false and leaves "D" in the file.
         h.prompts.answerAlert(2);
     },
     [](EditSessionHarness& h) {
         EXPECT_FALSE(h.session->isEditorCommitInFlight());
         EXPECT_EQ(h.result(0), false);
         EXPECT_EQ(h.disk.files[EditSessionHarness::kFile], "D");
     }},
    {"UnreportedChangeWithTheFileUnchangedIsWritten",
     [](EditSessionHarness& h) {
         h.editor.text = "B";
         h.session->requestEditorCommit(false, h.completion());
     },
     [](EditSessionHarness& h) {
         EXPECT_EQ(h.disk.files[EditSessionHarness::kFile], "B");
         // The decision rests on comparing "B" with the baseline "A", not on the unsaved flag, and
         // the written text becomes the new baseline.
         EXPECT_EQ(h.session->editorBaselineMarkdown(), "B");
         EXPECT_EQ(h.result(0), true);
     }},
    {"NothingToCommitWithTheFlagSetEndsTheChain",
     [](EditSessionHarness& h) {
         h.type("B");
         // The flag is set, but there is no open editor to read and no draft, since exitEditMode
         // did not run. Just one commit may start: the flag is cleared and the request ends with
         // true, so the chain does not go round again.
         h.window.editing = false;  // the editor went away without leaving
         h.session->requestEditorCommit(false, h.completion());
     },
     [](EditSessionHarness& h) {
         EXPECT_EQ(h.session->commitStatistics().started, 1u);
         EXPECT_FALSE(h.session->hasUnsavedEditorChanges());
         EXPECT_EQ(h.result(0), true);
     }},
    {"ADraftNeverReachesTheNextDocumentsFile",
     [](EditSessionHarness& h) {
         h.type("B");
         h.session->exitEditMode();
         h.settle();
         h.disk.files["/docs/x.md"] = "X";
         h.session->showDocument("X", "/docs/x.md");
         // The draft "B" belonged to the first document and was dropped when this one was shown,
         // so the request finds nothing to save and still succeeds.
         h.session->requestEditorCommit(false, h.completion());
     },
     [](EditSessionHarness& h) {
         EXPECT_EQ(h.disk.files["/docs/x.md"], "X");
         EXPECT_TRUE(h.disk.writes.empty());
         EXPECT_FALSE(h.session->editorDraftMarkdown().has_value());
         EXPECT_EQ(h.result(0), true);
     }},
    {"AMovedFileIsSavedAtItsNewPlace",
     [](EditSessionHarness& h) {
         h.type("B");
         // The text is copied before the old entry is erased, and the session hears of the move
         // before the save. The file at the new path still holds the baseline "A", so "B" is
         // written there without a question.
         h.disk.files["/docs/moved.md"] = h.disk.files[EditSessionHarness::kFile];
         h.disk.files.erase(EditSessionHarness::kFile);
         h.session->documentMoved("/docs/moved.md");
         h.session->requestEditorCommit(false, h.completion());
     },
     [](EditSessionHarness& h) {
         EXPECT_EQ(h.disk.files["/docs/moved.md"], "B");
         EXPECT_FALSE(h.disk.files.contains(EditSessionHarness::kFile));
         EXPECT_EQ(h.result(0), true);
     }},
    {"PageAnswersNoTextBeepsFailsAndKeepsTheTimer",
     [](EditSessionHarness& h) {
         h.type("B");
         h.editor.text.reset();
         h.session->requestEditorCommit(false, h.completion());
     },
     [](EditSessionHarness& h) {
         EXPECT_EQ(h.prompts.beeps, 1);
         EXPECT_EQ(h.result(0), false);
         EXPECT_TRUE(h.session->hasUnsavedEditorChanges());
         // A failed read leaves the text unsaved, so the timer must remain for another attempt.
         EXPECT_TRUE(h.session->hasAutoSaveTimer());
     }},
    {"WithoutTheSplitViewTheCommitFails",
     [](EditSessionHarness& h) {
         h.type("B");
         // The editor still counts as open with "B" unsaved, but without this view the commit ends
         // with false and writes nothing.
         h.window.splitView = false;
         h.session->requestEditorCommit(false, h.completion());
     },
     [](EditSessionHarness& h) {
         EXPECT_EQ(h.result(0), false);
         EXPECT_TRUE(h.disk.writes.empty());
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, EditSessionCommitTest, ::testing::ValuesIn(kCommitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every completion must be answered once, even if the session is destroyed in the middle of a
// commit; a caller waiting for the result would otherwise hang.
TEST(EditSessionLifetime, CompletionsStillWaitingHearFalseWhenTheSessionGoes) {
    EditSessionHarness h;
    h.open("A");
    h.enterEditor();
    h.type("B");
    h.editor.holdReplies = true;
    h.session->requestEditorCommit(false, h.completion());
    h.settle();
    // The page's reply is still held at this point, so the commit cannot have ended by itself and
    // the false comes from the destruction.
    h.session.reset();
    EXPECT_EQ(h.result(0), false);
    // The reply arrives for a session that no longer exists, so its handler must not reach into
    // it.
    h.editor.answerOldest();  // a late page reply does nothing
    // Work queued by the late reply runs here, so that a stray write would show up in the check
    // below.
    h.main.runUntilIdle();
    EXPECT_TRUE(h.disk.writes.empty());
}

}  // namespace
}  // namespace sorvane::editor::test
