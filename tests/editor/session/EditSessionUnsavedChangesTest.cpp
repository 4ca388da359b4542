// The unsaved-changes prompt before closing, quitting or showing another
// document.
#include "EditSessionFakes.h"

#include <gtest/gtest.h>

#include <functional>

namespace sorvane::editor::test {
namespace {

using namespace std::chrono_literals;
// The file behind the rows that have one; the prompt's text below expects its name to be note.md.
const std::filesystem::path kFile = EditSessionHarness::kFile;

// One row of the unsaved-changes table. The steps run in the order before, confirmUnsavedChanges,
// answer, check, with the main loop settled between them. Any of the three functions may be left
// empty.
struct UnsavedCase {
    const char* name;
    // False opens an untitled document, for which choosing Save leads on to a save panel.
    bool withFile;
    std::function<void(EditSessionHarness&)> before;  ///< after the editor opened with "A"
    std::function<void(EditSessionHarness&)> answer;  ///< while the check runs
    // The value the check must report: true lets the caller close or replace the document, false
    // keeps it.
    bool proceeds;
    std::function<void(EditSessionHarness&)> check;
};

void PrintTo(const UnsavedCase& row, std::ostream* out) { *out << row.name; }

class EditSessionUnsavedChangesTest : public ::testing::TestWithParam<UnsavedCase> {};

TEST_P(EditSessionUnsavedChangesTest, Confirms) {
    const auto& row = GetParam();
    EditSessionHarness h;
    h.open("A", row.withFile);
    h.enterEditor();
    // Calling an empty std::function throws, so each optional step is tested first.
    if (row.before) row.before(h);
    h.settle();
    // This must be the first recorded completion, since result(0) is read below. A row that starts
    // a commit of its own in before passes an empty completion for that reason.
    h.session->confirmUnsavedChanges(h.completion());
    h.settle();
    if (row.answer) row.answer(h);
    h.settle();
    EXPECT_EQ(h.prompts.openDialogs(), 0u);
    // Fatal, because the next line dereferences the result. It also separates a check that never
    // reported from one that reported false.
    ASSERT_TRUE(h.result(0).has_value()) << "the check never ended";
    EXPECT_EQ(*h.result(0), row.proceeds);
    // Whatever the answer was, going ahead must leave the editor closed with nothing unsaved.
    if (row.proceeds) {
        EXPECT_FALSE(h.window.editing);
        EXPECT_FALSE(h.session->hasUnsavedEditorChanges());
    }
    if (row.check) row.check(h);
}

const UnsavedCase kUnsavedCases[] = {
    {"NothingUnsavedLeavesWithoutAsking", true, {}, {}, true,
     [](EditSessionHarness& h) { EXPECT_TRUE(h.prompts.alerts.empty()); }},
    {"AnUnreportedChangeStillAsks", true, [](EditSessionHarness& h) { h.editor.text = "B"; },
     [](EditSessionHarness& h) {
         // The text was set in the editor directly, without the change report that type() gives.
         // An alert here shows that the check looks at the editor's real text and does not rely on
         // reports alone.
         ASSERT_EQ(h.prompts.alerts.size(), 1u);
         EXPECT_EQ(h.prompts.alerts[0].kind, EditSessionAlert::Kind::unsavedChanges);
         h.prompts.answerAlert(0);
     },
     true, [](EditSessionHarness& h) { EXPECT_EQ(h.disk.files[kFile], "B"); }},
    {"SaveWritesAndLeaves", true, [](EditSessionHarness& h) { h.type("B"); },
     [](EditSessionHarness& h) {
         ASSERT_EQ(h.prompts.alerts.size(), 1u);
         const auto& alert = h.prompts.alerts[0];
         EXPECT_EQ(alert.messageText, "Do you want to save your changes?");
         EXPECT_EQ(alert.informativeText, "Your changes to note.md will be lost if you don\u2019t save them.");
         // The positions used by answerAlert in this table: 0 saves, 1 cancels, 2 drops the
         // changes.
         EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Save", "Cancel", "Don\u2019t Save"}));
         h.prompts.answerAlert(0);
     },
     true, [](EditSessionHarness& h) { EXPECT_EQ(h.disk.files[kFile], "B"); }},
    {"CancelStays", true, [](EditSessionHarness& h) { h.type("B"); },
     [](EditSessionHarness& h) { h.prompts.answerAlert(1); }, false,
     [](EditSessionHarness& h) {
         EXPECT_TRUE(h.window.editing);
         EXPECT_TRUE(h.session->hasUnsavedEditorChanges());
         EXPECT_EQ(h.disk.files[kFile], "A");
     }},
    {"DontSaveDropsTheText", true, [](EditSessionHarness& h) { h.type("B"); },
     [](EditSessionHarness& h) { h.prompts.answerAlert(2); }, true,
     [](EditSessionHarness& h) {
         // The typed "B" must be gone from the session and the window alike, with the file never
         // touched.
         EXPECT_EQ(h.session->currentMarkdown(), "A");
         EXPECT_EQ(h.window.documentText, "A");
         EXPECT_EQ(h.disk.files[kFile], "A");
     }},
    {"DontSaveAfterADiskChangeKeepsTheDiskText", true,
     [](EditSessionHarness& h) {
         h.type("B");
         // The file moves on to "D" after typing, so the "A" the session opened with is out of
         // date as well.
         h.disk.files[kFile] = "D";
     },
     [](EditSessionHarness& h) { h.prompts.answerAlert(2); }, true,
     [](EditSessionHarness& h) {
         // Dropping the typed text must show what the disk holds now. Going back to "A" would
         // display a text that is no longer in the file, and a later save could then bring it
         // back.
         EXPECT_EQ(h.session->currentMarkdown(), "D");
         EXPECT_EQ(h.window.documentText, "D");
         EXPECT_EQ(h.window.renders.back(), "D");
         EXPECT_TRUE(h.disk.writes.empty());
     }},
    {"SaveOfAnUntitledDocumentCancelledInThePanel", false, [](EditSessionHarness& h) { h.type("B"); },
     [](EditSessionHarness& h) {
         EXPECT_EQ(h.prompts.alerts[0].informativeText,
                   "Your changes to this document will be lost if you don\u2019t save them.");
         // Save on an untitled document opens a second question. Cancelling that one must stop the
         // whole check, not just the save.
         h.prompts.answerAlert(0);
         h.settle();
         ASSERT_EQ(h.prompts.panels.size(), 1u);
         h.prompts.answerPanel(std::nullopt);
     },
     false, [](EditSessionHarness& h) { EXPECT_TRUE(h.window.editing); }},
    {"AnAutosaveRunningIsAwaitedWithoutAsking", true,
     [](EditSessionHarness& h) {
         h.type("B");
         // Holding the page's reply keeps the autosave running when the check begins. "C" is typed
         // during that time, so the running commit alone cannot cover the latest text.
         h.editor.holdReplies = true;
         h.advance(2s);
         ASSERT_TRUE(h.session->isEditorCommitInFlight());
         h.type("C");
     },
     [](EditSessionHarness& h) {
         EXPECT_TRUE(h.prompts.alerts.empty());
         h.editor.answerOldest();
         h.settle();
         EXPECT_FALSE(h.result(0).has_value()) << "the follow-up commit of the latest text comes first";
         // The second reply belongs to the follow-up commit; only after it may the check report,
         // with "C" on disk.
         h.editor.answerOldest();
     },
     true,
     [](EditSessionHarness& h) {
         EXPECT_TRUE(h.prompts.alerts.empty());
         EXPECT_EQ(h.disk.files[kFile], "C");
     }},
    {"ACommitFailingWhileAwaitedStops", true,
     [](EditSessionHarness& h) {
         h.type("B");
         h.editor.holdReplies = true;
         h.session->requestEditorCommit(false, {});
         // Changed while the commit waits for the page, so the conflict is found only once the
         // reply arrives.
         h.disk.files[kFile] = "D";
     },
     [](EditSessionHarness& h) {
         // The running commit meets the conflict, then the joined one does.
         for (int commit = 0; commit < 2; ++commit) {
             h.editor.answerOldest();
             h.settle();
             // This answers the conflict alert, where 2 is Cancel; in the unsaved-changes prompt
             // the same position would drop the text.
             h.prompts.answerAlert(2);
             h.settle();
         }
     },
     false, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, EditSessionUnsavedChangesTest, ::testing::ValuesIn(kUnsavedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file name need not be UTF-8; the questions that name the file must be,
// as the window shows them (with a replacement character where the title has
// one).
TEST(EditSessionUnsavedChanges, QuestionsNameAFileWhoseNameIsNotUtf8Readably) {
    struct Case {
        const char* name;
        std::function<void(EditSessionHarness&)> ask;
        std::string informativeText;
    };
    // The byte E9 followed by a dot is not valid UTF-8, so the questions must show U+FFFD in its
    // place while the path itself keeps the byte.
    const std::filesystem::path file = "/docs/caf\xE9.md";
    const Case cases[] = {
        {"unsaved changes",
         [](EditSessionHarness& h) { h.session->confirmUnsavedChanges(h.completion()); },
         "Your changes to caf\uFFFD.md will be lost if you don\u2019t save them."},
        {"changed on disk",
         [file](EditSessionHarness& h) {
             h.disk.files[file] = "D";
             h.session->requestEditorCommit(false, h.completion());
         },
         "Another app changed caf\uFFFD.md. Cancel keeps your changes unsaved. Choose which version to keep."},
    };
    for (const auto& c : cases) {
        // Names the case in each failure message, since both run inside one test.
        SCOPED_TRACE(c.name);
        EditSessionHarness h;
        h.openFile("A", file);
        h.enterEditor();
        h.type("B");
        c.ask(h);
        h.settle();
        ASSERT_EQ(h.prompts.alerts.size(), 1u);
        EXPECT_EQ(h.prompts.alerts[0].informativeText, c.informativeText);
        // Position 1 is Cancel in the first question and Reload from Disk in the second. Either
        // one closes the alert, which is all that is needed here.
        h.prompts.answerAlert(1);
        h.settle();
    }
}

TEST(EditSessionUnsavedChanges, ASessionGoneBeforeTheAnswerReportsFalse) {
    EditSessionHarness h;
    h.open("A");
    h.enterEditor();
    h.type("B");
    std::optional<bool> proceeded;
    h.session->confirmUnsavedChanges([&](bool value) { proceeded = value; });
    h.settle();
    // The session is destroyed while its alert is open. The answer must then not touch it, yet
    // still has to call the completion, or the caller would wait forever.
    h.session.reset();
    h.prompts.answerAlert(0);
    // An empty optional does not equal false, so this also proves that the completion ran.
    EXPECT_EQ(proceeded, false);
}

TEST(EditSessionUnsavedChanges, ProceedingWithoutChromeRemovesTheFormattingBar) {
    EditSessionHarness h;
    h.open("A");
    h.enterEditor();
    std::optional<bool> proceeded;
    // Called directly, and the completion has to run before the call returns: the main loop is not
    // settled before the result is checked.
    h.session->finishUnsavedChangesCheck(true, false, [&](bool value) { proceeded = value; });
    EXPECT_EQ(proceeded, true);
    EXPECT_FALSE(h.window.formattingBar);
    // Put back by hand because the first call removed it; the second call, with true as its second
    // argument, must leave it in place.
    h.window.formattingBar = true;
    h.session->finishUnsavedChangesCheck(true, true, [&](bool value) { proceeded = value; });
    EXPECT_TRUE(h.window.formattingBar);
}

}  // namespace
}  // namespace sorvane::editor::test
