// Entering and leaving the editor, the Edit button and the preview's task
// boxes.
#include "EditSessionFakes.h"

#include <gtest/gtest.h>

#include <functional>

namespace sorvane::editor::test {
namespace {

// The harness owns this path; rows and checks must use the same value, because it is also the key
// into the fake disk's map.
const std::filesystem::path kFile = EditSessionHarness::kFile;

// `act` may leave jobs queued on the fake loop, and `check` runs once they have drained, so an
// expectation about the state before draining belongs inside `act`.
struct EditModeCase {
    const char* name;
    std::function<void(EditSessionHarness&)> act;
    std::function<void(EditSessionHarness&)> check;
};

void PrintTo(const EditModeCase& row, std::ostream* out) { *out << row.name; }

class EditSessionEditModeTest : public ::testing::TestWithParam<EditModeCase> {};

TEST_P(EditSessionEditModeTest, Runs) {
    EditSessionHarness h;
    GetParam().act(h);
    // Settling here finishes a leave begun in `act`, which needs two loop jobs, and also checks
    // the harness invariants for every row.
    h.settle();
    GetParam().check(h);
}

const EditModeCase kEditModeCases[] = {
    {"EditButtonOfAnUntitledWindowWithoutTextIsDisabled",
     [](EditSessionHarness& h) { h.session->showDocument(std::nullopt, std::nullopt); },
     [](EditSessionHarness& h) {
         EXPECT_EQ(h.window.editButton, (EditButtonState{false, false, "Edit document"}));
         // The disabled button is not the sole barrier: a direct call must be refused as well,
         // with one beep and no editor.
         h.session->enterEditMode(true);
         EXPECT_EQ(h.prompts.beeps, 1);
         EXPECT_FALSE(h.window.editing);
     }},
    {"EditButtonWhileEditingIsOn",
     [](EditSessionHarness& h) {
         h.open("A");
         EXPECT_EQ(h.window.editButton, (EditButtonState{false, true, "Edit document"}));
         h.session->toggleEditAction();
     },
     [](EditSessionHarness& h) {
         EXPECT_TRUE(h.window.editing);
         EXPECT_TRUE(h.window.formattingBar);
         EXPECT_EQ(h.window.editButton, (EditButtonState{true, true, "Stop editing and return to preview"}));
     }},
    {"EnteringWhileEditingBeepsAndTogglingLeaves",
     [](EditSessionHarness& h) {
         h.open("A");
         h.enterEditor();
         // The refused second entry must leave the running editor alone, so that the toggle after
         // it still finds something to leave.
         h.session->enterEditMode(false);
         EXPECT_EQ(h.prompts.beeps, 1);
         h.session->toggleEditAction();
     },
     [](EditSessionHarness& h) {
         EXPECT_FALSE(h.window.editing);
         EXPECT_FALSE(h.window.formattingBar);
         EXPECT_EQ(h.window.editButton.on, false);
     }},
    {"ReenteringAfterLeavingUnsavedShowsTheDraft",
     [](EditSessionHarness& h) {
         h.open("A");
         h.enterEditor();
         h.type("B");
         h.session->exitEditMode();
         // The fake window reports editing until the second job of the exit has run, so entering
         // again without this settle would meet a window still in edit mode.
         h.settle();
         h.session->enterEditMode(false);
     },
     [](EditSessionHarness& h) {
         // Leaving without a save keeps the baseline at "A" while the page is loaded with "B", and
         // that difference keeps the text unsaved. The revision stays 1: one typed change, and
         // loading the draft adds none.
         EXPECT_EQ(h.editor.loads.back(), "B");
         EXPECT_EQ(h.session->editorBaselineMarkdown(), "A");
         EXPECT_TRUE(h.session->hasUnsavedEditorChanges());
         EXPECT_EQ(h.window.subtitle, "Edited");
         EXPECT_EQ(h.session->editorChangeRevision(), 1);
     }},
    {"EscapeInThePageLeaves",
     [](EditSessionHarness& h) {
         h.open("A");
         h.enterEditor();
         h.window.callbacks.cancelRequested();
     },
     [](EditSessionHarness& h) {
         EXPECT_FALSE(h.window.editing);
         EXPECT_FALSE(h.window.callbacks.contentDidChange) << "callbacks detached";
         EXPECT_EQ(h.window.renders.back(), "A");
     }},
    {"WithoutTheSplitViewEnteringBeeps",
     [](EditSessionHarness& h) {
         h.open("A");
         h.window.splitView = false;
         h.session->enterEditMode(false);
     },
     [](EditSessionHarness& h) {
         EXPECT_EQ(h.prompts.beeps, 1);
         EXPECT_FALSE(h.window.editing);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, EditSessionEditModeTest, ::testing::ValuesIn(kEditModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CheckboxCase {
    const char* name;
    std::int64_t line;
    bool editing;
    bool changedOnDisk;
    std::optional<std::size_t> answer;  ///< the conflict alert's button, when one is asked
    std::string fileAfter;
    std::string renderedAfter;
};

class EditSessionCheckboxTest : public ::testing::TestWithParam<CheckboxCase> {};

TEST_P(EditSessionCheckboxTest, PreviewClick) {
    const auto& row = GetParam();
    EditSessionHarness h;
    h.open("# Tasks\n- [ ] one\n");
    if (row.editing) h.enterEditor();
    // Changing the map directly reports nothing to the session, so the toggle has to find the
    // difference itself.
    if (row.changedOnDisk) h.disk.files[kFile] = "- [ ] changed\n";
    h.session->toggleTaskCheckbox(row.line, true);
    h.settle();
    if (row.answer) {
        ASSERT_EQ(h.prompts.alerts.size(), 1u);
        h.prompts.answerAlert(*row.answer);
        h.settle();
    }
    EXPECT_EQ(h.prompts.openDialogs(), 0u);
    EXPECT_EQ(h.disk.files[kFile], row.fileAfter);
    ASSERT_FALSE(h.window.renders.empty());
    EXPECT_EQ(h.window.renders.back(), row.renderedAfter);
    EXPECT_EQ(h.session->currentMarkdown(), row.renderedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditSessionCheckboxTest,
    ::testing::Values(
        CheckboxCase{"Ticked", 2, false, false, {}, "# Tasks\n- [x] one\n", "# Tasks\n- [x] one\n"},
        CheckboxCase{"NoBoxOnThatLine", 1, false, false, {}, "# Tasks\n- [ ] one\n", "# Tasks\n- [ ] one\n"},
        CheckboxCase{"WhileEditing", 2, true, false, {}, "# Tasks\n- [ ] one\n", "# Tasks\n- [ ] one\n"},
        CheckboxCase{"ChangedOnDiskCancelRendersTheStoredText", 2, false, true, 2, "- [ ] changed\n",
                     "# Tasks\n- [ ] one\n"},
        CheckboxCase{"ChangedOnDiskReload", 2, false, true, 1, "- [ ] changed\n", "- [ ] changed\n"},
        CheckboxCase{"ChangedOnDiskKeep", 2, false, true, 0, "# Tasks\n- [x] one\n", "# Tasks\n- [x] one\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::editor::test
