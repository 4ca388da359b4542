// Verified saves: the file's state on disk, manual or automatic, and the
// user's answer decide what is written and what the commit reports.
#include "EditSessionFakes.h"

#include <gtest/gtest.h>

#include <functional>

namespace sorvane::editor::test {
namespace {

using namespace std::chrono_literals;
// The file that open() gives the document unless its second argument is false. The panel checks
// below rely on its being note.md in /docs.
const std::filesystem::path kFile = EditSessionHarness::kFile;

// What happens to the file between typing and saving. With refused the content stays "A" and only
// writing fails; with unreadable the file exists but its bytes are not valid UTF-8.
enum class Disk { unchanged, changed, removed, unreadable, refused };
enum class Start { manualSave, autosave };

// One row of the saving table. The document always starts as "A" on disk and in the editor, and
// "B" is typed before the disk state is applied, so each letter in the expectations tells where a
// text came from.
struct SavingCase {
    const char* name;
    Disk disk;
    Start start;
    std::function<void(EditSessionHarness&)> answer;  ///< the user's answers; empty: none asked
    // Empty means that no alert may appear, in which case buttons is not compared. A save panel is
    // not an alert, so the refused rows leave this empty too.
    std::optional<EditSessionAlert::Kind> alert;
    std::vector<std::string> buttons;
    // Checked twice: as the commit's result or the subtitle, depending on the start, and inverted
    // as the unsaved state that must remain.
    bool succeeded;
    std::optional<std::string> fileAfter;  ///< nothing: the file does not exist
    // The session's current text, not what the editor holds: after a failed save it is still "A"
    // although "B" was typed.
    std::optional<std::string> shownAfter;
};

void PrintTo(const SavingCase& row, std::ostream* out) { *out << row.name; }

class EditSessionSavingTest : public ::testing::TestWithParam<SavingCase> {};

TEST_P(EditSessionSavingTest, Saves) {
    const auto& row = GetParam();
    EditSessionHarness h;
    h.open("A");
    h.enterEditor();
    h.type("B");
    // The disk is altered behind the session's back, after it took "A" as the file's text. Doing
    // this before open() would leave no difference for the save to detect.
    switch (row.disk) {
    case Disk::unchanged: break;
    case Disk::changed: h.disk.files[kFile] = "D"; break;
    case Disk::removed: h.disk.files.erase(kFile); break;
    case Disk::unreadable: h.disk.files[kFile] = "\xff\xfe"; break;
    case Disk::refused: h.disk.refused.insert(kFile); break;
    }
    if (row.start == Start::manualSave) {
        h.session->requestEditorCommit(false, h.completion());
        h.settle();
    } else {
        // Two seconds let the timed save start by itself. It has no completion, so its outcome is
        // read from the subtitle further down.
        h.advance(2s);
    }
    if (row.alert) {
        // Fatal, because the next lines index the first alert. The alert is examined before the
        // row's answer is given.
        ASSERT_EQ(h.prompts.alerts.size(), 1u);
        EXPECT_EQ(h.prompts.alerts[0].kind, *row.alert);
        EXPECT_EQ(h.prompts.alerts[0].buttons, row.buttons);
    } else {
        EXPECT_TRUE(h.prompts.alerts.empty());
    }
    if (row.answer) row.answer(h);
    h.settle();
    // Counts panels as well as alerts, so a row that leaves a question unanswered fails here.
    EXPECT_EQ(h.prompts.openDialogs(), 0u);
    if (row.start == Start::manualSave) {
        EXPECT_EQ(h.result(0), row.succeeded);
    } else {
        EXPECT_EQ(h.window.subtitle, row.succeeded ? "" : "Auto-save failed");
    }
    // Looked up with find, since operator[] would create an empty entry and make a removed file
    // look present.
    auto file = h.disk.files.find(kFile);
    EXPECT_EQ(file == h.disk.files.end() ? std::nullopt : std::optional(file->second), row.fileAfter);
    EXPECT_EQ(h.session->currentMarkdown(), row.shownAfter);
    EXPECT_EQ(h.session->hasUnsavedEditorChanges(), !row.succeeded);
}

// The order matters: answerAlert takes a position in this list, so 0 keeps the typed text, 1
// reloads and 2 cancels.
const std::vector<std::string> kConflictButtons = {"Keep My Changes", "Reload from Disk", "Cancel"};

// Manual saves may ask, while autosaves must fail without a question and leave both the file and
// the current text alone. An answer of 99 matches no button and must end like Cancel.
const SavingCase kSavingCases[] = {
    {"UnchangedFileIsWritten", Disk::unchanged, Start::manualSave, {}, {}, {}, true, "B", "B"},
    {"ChangedFileKeepMyChanges", Disk::changed, Start::manualSave,
     [](EditSessionHarness& h) { h.prompts.answerAlert(0); }, EditSessionAlert::Kind::externalEdit, kConflictButtons,
     true, "B", "B"},
    {"ChangedFileReloadTakesTheNewestDiskText", Disk::changed, Start::manualSave,
     [](EditSessionHarness& h) {
         // The file changes again, from "D" to "E", while the alert is open. Reloading must
         // therefore read the disk after the answer; a text kept from the conflict check would
         // give "D". The commit counts as successful although the typed "B" is dropped.
         h.disk.files[kFile] = "E";
         h.prompts.answerAlert(1);
     },
     EditSessionAlert::Kind::externalEdit, kConflictButtons, true, "E", "E"},
    {"ChangedFileCancelKeepsEverything", Disk::changed, Start::manualSave,
     [](EditSessionHarness& h) { h.prompts.answerAlert(2); }, EditSessionAlert::Kind::externalEdit, kConflictButtons,
     false, "D", "A"},
    {"ChangedFileDismissedCountsAsCancel", Disk::changed, Start::manualSave,
     [](EditSessionHarness& h) { h.prompts.answerAlert(99); }, EditSessionAlert::Kind::externalEdit,
     kConflictButtons, false, "D", "A"},
    {"ChangedFileAutosaveAsksNothing", Disk::changed, Start::autosave, {}, {}, {}, false, "D", "A"},
    {"RemovedFileRecreate", Disk::removed, Start::manualSave, [](EditSessionHarness& h) { h.prompts.answerAlert(0); },
     EditSessionAlert::Kind::unavailableFile, {"Recreate File", "Cancel"}, true, "B", "B"},
    {"RemovedFileCancel", Disk::removed, Start::manualSave, [](EditSessionHarness& h) { h.prompts.answerAlert(1); },
     EditSessionAlert::Kind::unavailableFile, {"Recreate File", "Cancel"}, false, std::nullopt, "A"},
    {"RemovedFileAutosaveAsksNothing", Disk::removed, Start::autosave, {}, {}, {}, false, std::nullopt, "A"},
    {"UnreadableFileSaveAnywayOverwrites", Disk::unreadable, Start::manualSave,
     [](EditSessionHarness& h) { h.prompts.answerAlert(0); }, EditSessionAlert::Kind::unavailableFile,
     {"Save Anyway", "Cancel"}, true, "B", "B"},
    {"UnreadableFileAutosaveAsksNothing", Disk::unreadable, Start::autosave, {}, {}, {}, false, "\xff\xfe", "A"},
    {"RefusedWriteCancelledPanel", Disk::refused, Start::manualSave,
     [](EditSessionHarness& h) {
         // A fatal failure here leaves only this lambda, not the test. The panel then stays
         // unanswered and the test goes on to its own checks.
         ASSERT_EQ(h.prompts.panels.size(), 1u);
         EXPECT_EQ(h.prompts.panels[0].kind, EditSessionSavePanel::Kind::permission);
         // The panel is filled in with the file's own name and folder, so accepting it as it
         // stands means the same file.
         EXPECT_EQ(h.prompts.panels[0].nameField, "note.md");
         EXPECT_EQ(h.prompts.panels[0].directory, std::filesystem::path("/docs"));
         EXPECT_EQ(h.prompts.panels[0].message, "Sorvane needs your permission to save this file.");
         h.prompts.answerPanel(std::nullopt);
     },
     {}, {}, false, "A", "A"},
    {"RefusedWriteAutosaveShowsNoPanel", Disk::refused, Start::autosave,
     [](EditSessionHarness& h) { EXPECT_TRUE(h.prompts.panels.empty()); }, {}, {}, false, "A", "A"},
};

INSTANTIATE_TEST_SUITE_P(Cases, EditSessionSavingTest, ::testing::ValuesIn(kSavingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused write is answered with another path. The text must go there, and the session and the
// window must move to that file together.
TEST(EditSessionSaving, APermissionPanelNameElsewhereMakesTheWindowFollowIt) {
    EditSessionHarness h;
    h.open("A");
    h.enterEditor();
    h.type("B");
    // Only this path is refused, so the write to the path chosen in the panel can succeed.
    h.disk.refused.insert(kFile);
    h.session->requestEditorCommit(false, h.completion());
    h.settle();
    h.prompts.answerPanel("/elsewhere/copy.md");
    h.settle();
    EXPECT_EQ(h.result(0), true);
    // A missing entry would be created as empty text by operator[] and still fail the comparison.
    EXPECT_EQ(h.disk.files["/elsewhere/copy.md"], "B");
    EXPECT_EQ(h.disk.files[kFile], "A") << "the old file is left as it was";
    EXPECT_EQ(h.session->currentFileURL(), std::filesystem::path("/elsewhere/copy.md"));
    EXPECT_EQ(h.window.followed, std::vector<std::filesystem::path>{"/elsewhere/copy.md"});
}

// The document shown when the answer to the changed-on-disk alert comes:
// another file, or the same file under a path of another form.
struct AnswerAfterShowingCase {
    const char* name;
    const char* shownText;
    // Deliberately not in normal form: "/docs/sub/../note.md" reduces to "/docs/note.md", the file
    // being saved, while "/docs/./other.md" reduces to a different one.
    const char* shownPath;
    // Both the commit's result and whether the session wrote to the disk at all.
    bool saved;
};

class EditSessionAnswerAfterShowingTest : public ::testing::TestWithParam<AnswerAfterShowingCase> {};

TEST_P(EditSessionAnswerAfterShowingTest, AnAnswerAppliesOnlyToTheFileStillShown) {
    const auto& row = GetParam();
    EditSessionHarness h;
    h.open("A");
    h.enterEditor();
    h.type("B");
    h.disk.files[kFile] = "D";
    h.session->requestEditorCommit(false, h.completion());
    h.settle();
    // The alert is still open for the first file when this document is shown. The answer that
    // follows, Keep My Changes, would write the text, so the session has to compare files again
    // before acting on it.
    h.session->showDocument(row.shownText, row.shownPath);
    h.prompts.answerAlert(0);
    h.settle();
    EXPECT_EQ(h.result(0), row.saved);
    // The list holds only the session's own writes; putting "D" into the fake disk directly does
    // not appear in it.
    EXPECT_EQ(h.disk.writes.empty(), !row.saved);
}

INSTANTIATE_TEST_SUITE_P(Cases, EditSessionAnswerAfterShowingTest,
                         ::testing::Values(AnswerAfterShowingCase{"AFileNoLongerShownWritesNothing", "other",
                                                                  "/docs/./other.md", false},
                                           AnswerAfterShowingCase{"AFileStillCurrentIsComparedInStandardForm", "A",
                                                                  "/docs/sub/../note.md", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// One answer to the panel for an untitled document. An empty chosen path is a cancelled panel, and
// refused makes the write to the chosen path fail.
struct NewFileCase {
    const char* name;
    std::optional<std::filesystem::path> chosen;
    bool refused;
    bool succeeded;
};

class EditSessionNewFileTest : public ::testing::TestWithParam<NewFileCase> {};

TEST_P(EditSessionNewFileTest, UntitledSaveAsksForAFile) {
    const auto& row = GetParam();
    EditSessionHarness h;
    h.open("A", false);
    h.enterEditor();
    h.type("B");
    EXPECT_FALSE(h.session->hasAutoSaveTimer()) << "an untitled document never autosaves";
    // The path is tested first because dereferencing an empty optional is undefined.
    if (row.refused && row.chosen) h.disk.refused.insert(*row.chosen);
    h.session->requestEditorCommit(false, h.completion());
    h.settle();
    ASSERT_EQ(h.prompts.panels.size(), 1u);
    // A reference into the list of panels, so everything about the panel is checked before it is
    // answered.
    const auto& panel = h.prompts.panels[0];
    EXPECT_EQ(panel.kind, EditSessionSavePanel::Kind::newFile);
    EXPECT_EQ(panel.nameField, "Untitled.md");
    EXPECT_EQ(panel.allowedExtensions, std::vector<std::string>{"md"});
    EXPECT_EQ(panel.prompt, "Save");
    EXPECT_TRUE(panel.canCreateDirectories);
    h.prompts.answerPanel(row.chosen);
    h.settle();
    EXPECT_EQ(h.result(0), row.succeeded);
    if (row.succeeded) {
        EXPECT_EQ(h.session->currentFileURL(), row.chosen);
        // Dereferencing is valid only because a row that succeeds has a chosen path.
        EXPECT_EQ(h.window.adopted, std::vector<std::filesystem::path>{*row.chosen});
        // A fixed name, tied to the one succeeding row. Another succeeding row with a different
        // file name would need this derived from its path.
        EXPECT_EQ(h.window.title, "new.md");
        EXPECT_EQ(h.window.watched, row.chosen);
        EXPECT_EQ(h.window.recents, std::vector<std::filesystem::path>{*row.chosen});
        EXPECT_EQ(h.window.openItemUpdates, 1);
        EXPECT_EQ(h.window.documentText, "B");
        // States a rule rather than a value: once the document has a file, a timer exists exactly
        // when there are unsaved changes.
        EXPECT_TRUE(h.session->hasAutoSaveTimer() == h.session->hasUnsavedEditorChanges());
        EXPECT_EQ(h.disk.files[*row.chosen], "B");
    } else {
        // Also holds when a path was chosen but its write failed: the document stays untitled and
        // the typed text stays unsaved.
        EXPECT_FALSE(h.session->currentFileURL().has_value());
        EXPECT_TRUE(h.session->hasUnsavedEditorChanges());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EditSessionNewFileTest,
                         ::testing::Values(NewFileCase{"Chosen", "/docs/new.md", false, true},
                                           NewFileCase{"Cancelled", std::nullopt, false, false},
                                           NewFileCase{"WriteFails", "/docs/new.md", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::editor::test
