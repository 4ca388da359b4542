// Pasting pictures into the editor and renaming them, over the session's
// fakes, with the pictures as real files in a temporary folder.
#include "EditSessionFakes.h"

#include "editor/core/ImagePasteError.h"
#include "editor/core/ImagePasteSession.h"
#include "editor/core/ImagePasteTexts.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <deque>

namespace sorvane::editor::test {
namespace {

namespace fs = std::filesystem;

/// The clipboard, the page's insertion and the questions; the test answers
/// the questions.
class FakeImagePort final : public ImagePastePort {
public:
    // Keeps references only, so the loop, the editor and the window must outlive the port.
    FakeImagePort(concurrency::MainLoop& main, FakeEditor& editor, FakeWindow& window)
        : main_(main), editor_(editor), window_(window) {}

    // The request is counted at once but answered from the loop. The picture is looked up when
    // that job runs, so a test can still change `clipboard` between the paste and the next settle.
    void readClipboardImage(std::function<void(ClipboardImage)> reply) override {
        ++clipboardReads;
        main_.post(concurrency::MainJob([this, reply] { reply(clipboard); }));
    }
    // Plays the page's part: replaces the bytes from `from` up to `to` in the editor's text and
    // reports the outcome through the loop. With "Hello world.\n", 0 and 5, the word "Hello" gives
    // way to the reference. A `from` beyond the end of the text makes std::string::replace throw.
    void insertIntoEditor(const std::string& text, std::int64_t from, std::int64_t to,
                          std::function<void(bool)> reply) override {
        if (dropsInsertReply) return;  // the page went away: the reply is never heard
        // An editor without a text takes nothing, just like a page told to refuse; in both cases
        // the reply is false and the text stays as it was.
        const bool takes = pageInserts && editor_.text;
        if (takes) {
            std::string next = *editor_.text;
            next.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), text);
            window_.type(next);  // the page reports the change as typing would
        }
        main_.post(concurrency::MainJob([reply, takes] { reply(takes); }));
    }
    // Only records the question and keeps its answer function. Nothing goes on until the test
    // calls answerFolder, which lets it change the disk while the panel is open.
    void presentFolderPanel(const fs::path& folder, const std::string& message,
                            std::function<void(std::optional<fs::path>)> answer) override {
        folderPanels.emplace_back(folder, message);
        folderAnswers.push_back(std::move(answer));
    }
    void presentRenameAlert(ImageRenameAlert alert, std::function<void(std::optional<std::string>)> answer) override {
        renameAlerts.push_back(alert);
        renameAnswers.push_back(std::move(answer));
    }
    void presentError(const std::string& message) override { errors.push_back(message); }

    // Answers the oldest open question. The function leaves the queue before it runs, so a new
    // question asked from inside it is queued cleanly behind the others. A failed ASSERT ends this
    // helper only, not the test that called it.
    void answerFolder(std::optional<fs::path> folder) {
        ASSERT_FALSE(folderAnswers.empty());
        auto answer = std::move(folderAnswers.front());
        folderAnswers.pop_front();
        answer(std::move(folder));
    }
    // Works as answerFolder does, oldest question first; no value stands for a cancelled alert.
    void answerRename(std::optional<std::string> name) {
        ASSERT_FALSE(renameAnswers.empty());
        auto answer = std::move(renameAnswers.front());
        renameAnswers.pop_front();
        answer(std::move(name));
    }

    ClipboardImage clipboard{ClipboardImage::Kind::png, "PNG-1"};
    // With false the page answers that it did not insert. That differs from dropsInsertReply,
    // where no answer comes at all and the text is left alone too.
    bool pageInserts = true;
    bool dropsInsertReply = false;
    int clipboardReads = 0;
    // Grows with each panel and is never shortened, while folderAnswers loses an entry per answer.
    // The first tells how often the question was asked, the second whether one is still open.
    std::vector<std::pair<fs::path, std::string>> folderPanels;
    std::deque<std::function<void(std::optional<fs::path>)>> folderAnswers;
    std::vector<ImageRenameAlert> renameAlerts;
    std::deque<std::function<void(std::optional<std::string>)>> renameAnswers;
    std::vector<std::string> errors;

private:
    concurrency::MainLoop& main_;
    FakeEditor& editor_;
    FakeWindow& window_;
};

// The members are public because the functions in the case tables are lambdas outside the class
// and reach `dir` and `document` through a reference to the fixture.
class ImagePasteSessionTest : public ::testing::Test {
public:
    /// Opens `text` as notes/Trip Plan.md and enters the editor.
    void openInEditor(const std::string& text) {
        h.openFile(text, document);
        h.enterEditor();
    }
    // The clipboard's answer and the page's answer both come through the loop, so a paste is
    // finished only after the settle. Tests that need something to happen in between call
    // pasteImageFromClipboard themselves.
    void paste(std::int64_t from = 0, std::int64_t to = 0) {
        images.pasteImageFromClipboard(from, to);
        h.settle();
    }
    // Passing an error code makes a missing folder, or a file in its place, give an empty list
    // instead of an exception. Directory order is unspecified, hence the sort.
    std::vector<std::string> pictureNames() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(pictures, error)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The document's text lives in the fake disk's map, unlike the pictures, which are real files.
    // `at` throws if nothing is stored under the document's path.
    std::string onDisk() const { return h.disk.files.at(document); }

    // The order of these members matters: the paths are built from `dir`, the port refers to parts
    // of `h`, and `images` is given the session and the port. Members are initialised in this
    // order and destroyed in reverse.
    sorvane::test::TempDir dir;
    fs::path document = dir / "notes/Trip Plan.md";
    fs::path pictures = dir / "notes/Trip Plan-pictures";
    EditSessionHarness h;
    FakeImagePort port{h.main, h.editor, h.window};
    ImagePasteSession images{{*h.session, h.window, h.prompts, port}};
};

TEST_F(ImagePasteSessionTest, TwoPastesWriteOneAndTwoAndSaveTheirReferences) {
    // Opening the document puts it on the fake disk only, so its real folder has to be made here
    // for the picture folder to have a parent.
    fs::create_directories(document.parent_path());
    openInEditor("Hello.\n");
    paste();
    EXPECT_EQ(sorvane::test::readFile(pictures / "1.png"), "PNG-1");
    EXPECT_EQ(onDisk(), "![1](Trip%20Plan-pictures/1.png)Hello.\n");
    EXPECT_FALSE(h.session->hasUnsavedEditorChanges());

    port.clipboard.png = "PNG-2";
    // Offset 6 lies inside the first reference, just after "![1](T". The second reference is
    // expected exactly there, which shows that the given offsets are used as they are on the
    // current text.
    paste(6, 6);
    EXPECT_EQ(sorvane::test::readFile(pictures / "2.png"), "PNG-2");
    EXPECT_EQ(onDisk(), "![1](T![2](Trip%20Plan-pictures/2.png)rip%20Plan-pictures/1.png)Hello.\n");
    EXPECT_EQ(h.window.subtitle, "");
    EXPECT_TRUE(port.errors.empty());
}

TEST_F(ImagePasteSessionTest, APasteReportedBeforeTheLastOneIsPlacedNeverOverwritesItsReference) {
    // Both reports carry the selection the page had before the first picture
    // went in; the clipboard answers only afterwards.
    openInEditor("Hello world.\n");
    // If the second paste were applied to the changed text, its range 0 to 5 would cut "![1](" off
    // the first reference. It is dropped before a file is written, so only 1.png exists
    // afterwards.
    images.pasteImageFromClipboard(0, 5);
    images.pasteImageFromClipboard(0, 5);
    h.settle();
    EXPECT_EQ(onDisk(), "![1](Trip%20Plan-pictures/1.png) world.\n");
    EXPECT_EQ(pictureNames(), std::vector<std::string>{"1.png"});

    // Once the first is placed, the next paste goes in as usual, and so
    // does one after a paste whose page never answered.
    paste(0, 0);
    EXPECT_EQ(onDisk(), "![2](Trip%20Plan-pictures/2.png)![1](Trip%20Plan-pictures/1.png) world.\n");
    // The paste that is never answered still uses up number 3 although no reference to it gets
    // into the text. The following one is therefore number 4, and it must not be held up by the
    // missing answer.
    port.dropsInsertReply = true;
    paste(0, 0);
    port.dropsInsertReply = false;
    paste(0, 0);
    EXPECT_EQ(onDisk(), "![4](Trip%20Plan-pictures/4.png)![2](Trip%20Plan-pictures/2.png)![1](Trip%20Plan-pictures/1.png) world.\n");
}

TEST_F(ImagePasteSessionTest, TheNumberFollowsTheLargestNumberedEntryOfAnyKind) {
    // The largest number counts whatever the extension, and names that are not numbers are passed
    // over: 7.jpg and notes.png lead to 7 + 1 = 8.
    dir.write("notes/Trip Plan-pictures/7.jpg", "jpeg");
    dir.write("notes/Trip Plan-pictures/notes.png", "png");
    openInEditor("");
    paste();
    EXPECT_EQ(pictureNames(), (std::vector<std::string>{"7.jpg", "8.png", "notes.png"}));
    EXPECT_EQ(onDisk(), "![8](Trip%20Plan-pictures/8.png)");
}

struct PasteCase {
    const char* name;
    // Runs when the document is open and just before the paste; left empty when the row needs no
    // preparation.
    std::function<void(ImagePasteSessionTest&, EditSessionHarness&, FakeImagePort&)> arrange;
    bool editor;                        ///< the editor is open when the paste comes
    // No value means that the paste ends without a message.
    std::optional<ImagePasteError> error;
    // 0 means that the paste is given up before the clipboard is even asked.
    int clipboardReads;
};

// GoogleTest finds this function by argument lookup and uses it to print the parameter; otherwise
// it would fall back to dumping the struct's bytes.
void PrintTo(const PasteCase& row, std::ostream* out) { *out << row.name; }

class ImagePasteRefusals : public ImagePasteSessionTest, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(ImagePasteRefusals, WriteAndSaveNothing) {
    const auto& row = GetParam();
    fs::create_directories(document.parent_path());
    h.openFile("Text.\n", document);
    if (row.editor) h.enterEditor();
    if (row.arrange) row.arrange(*this, h, port);
    images.pasteImageFromClipboard(0, 0);
    h.settle();
    EXPECT_EQ(port.clipboardReads, row.clipboardReads);
    // Also holds for the row where the page refuses the reference: a picture that no text refers
    // to must not stay behind in the folder.
    EXPECT_TRUE(pictureNames().empty());
    EXPECT_TRUE(h.disk.writes.empty());
    EXPECT_TRUE(port.folderPanels.empty());
    if (row.error) {
        EXPECT_EQ(port.errors, std::vector<std::string>{imagePasteErrorMessage(*row.error)});
    } else {
        EXPECT_TRUE(port.errors.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImagePasteRefusals,
    ::testing::Values(
        PasteCase{"NoPictureOnTheClipboard",
                  [](auto&, auto&, FakeImagePort& port) { port.clipboard = {ClipboardImage::Kind::none, {}}; }, true,
                  std::nullopt, 1},
        PasteCase{"APictureThatCannotBeRead",
                  [](auto&, auto&, FakeImagePort& port) { port.clipboard = {ClipboardImage::Kind::unreadable, {}}; },
                  true, ImagePasteError::noImage, 1},
        PasteCase{"ThePageDoesNotTakeTheReference",
                  [](auto&, auto&, FakeImagePort& port) { port.pageInserts = false; }, true,
                  ImagePasteError::insertion, 1},
        PasteCase{"AnUntitledDocument",
                  [](auto&, EditSessionHarness& h, auto&) {
                      // The row's `editor` flag is false because the untitled document has to
                      // replace the first one before the editor opens, so the editor is entered
                      // here instead.
                      h.session->showDocument("Untitled.\n", std::nullopt);
                      h.enterEditor();
                  },
                  false, std::nullopt, 0},
        PasteCase{"ThePreviewIsShown", {}, false, std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImagePasteSessionTest, AnotherDocumentShownBeforeTheClipboardAnswersGetsNothing) {
    fs::create_directories(document.parent_path());
    openInEditor("Text.\n");
    images.pasteImageFromClipboard(0, 0);
    // The clipboard's answer is still waiting in the loop at this point, so it arrives when the
    // other document is already shown. Neither document may then receive the picture.
    h.session->showDocument("Other.\n", dir / "notes/Other.md");
    h.settle();
    EXPECT_TRUE(pictureNames().empty());
    EXPECT_TRUE(h.disk.writes.empty());
}

struct FolderCase {
    const char* name;
    // A function rather than a path, because the temporary folder exists only once the fixture has
    // been built.
    std::function<std::optional<fs::path>(ImagePasteSessionTest&)> choose;
    bool unblockFirst;  ///< the folder can be written by the time of the answer
    std::optional<ImagePasteError> error;
    // Set when the message comes from the file system. Its wording is not fixed, so the test only
    // looks for the folder's name in it; `error` is compared as a whole and is checked first.
    bool fileSystemError;
    // Also decides the expected text: a row that lists a picture expects the reference to be
    // saved, an empty list expects the document unchanged.
    std::vector<std::string> picturesAfter;
};

void PrintTo(const FolderCase& row, std::ostream* out) { *out << row.name; }

class ImagePasteFolderQuestion : public ImagePasteSessionTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(ImagePasteFolderQuestion, FollowsTheAnswer) {
    const auto& row = GetParam();
    // A file where the picture folder belongs: the folder cannot be made.
    dir.write("notes/Trip Plan-pictures", "in the way");
    openInEditor("Text.\n");
    paste();
    ASSERT_EQ(port.folderPanels.size(), 1u);
    EXPECT_EQ(port.folderPanels[0].first, dir / "notes");
    EXPECT_EQ(port.folderPanels[0].second, imagePasteFolderMessage());
    // Takes away the file that blocks the name while the question is open, so the paste can make
    // the folder once it is answered.
    if (row.unblockFirst) fs::remove(pictures);
    port.answerFolder(row.choose(*this));
    h.settle();
    EXPECT_EQ(pictureNames(), row.picturesAfter);
    if (row.error) {
        EXPECT_EQ(port.errors, std::vector<std::string>{imagePasteErrorMessage(*row.error)});
    } else if (row.fileSystemError) {
        ASSERT_EQ(port.errors.size(), 1u);
        EXPECT_NE(port.errors[0].find("Trip Plan-pictures"), std::string::npos) << port.errors[0];
    } else {
        EXPECT_TRUE(port.errors.empty());
    }
    const bool saved = !row.picturesAfter.empty();
    EXPECT_EQ(onDisk(), saved ? "![1](Trip%20Plan-pictures/1.png)Text.\n" : "Text.\n");
    // A folder that still cannot be made after the answer ends in an error, not in another
    // question.
    EXPECT_TRUE(port.folderAnswers.empty()) << "asked twice";
}

// The two rows for the document's own folder spell it "notes/" and "notes/../notes". Both must be
// accepted as that folder, so a plain comparison of the path texts would not do. Cancelling is no
// error and leaves no message.
INSTANTIATE_TEST_SUITE_P(
    Answers, ImagePasteFolderQuestion,
    ::testing::Values(
        FolderCase{"Cancelled", [](auto&) { return std::optional<fs::path>(); }, false, std::nullopt, false, {}},
        FolderCase{"AnotherFolder", [](ImagePasteSessionTest& t) { return std::optional(t.dir.path()); }, false,
                   ImagePasteError::folderValidation, false, {}},
        FolderCase{"TheDocumentsFolderStillBlocked",
                   [](ImagePasteSessionTest& t) { return std::optional(t.dir / "notes/"); }, false, std::nullopt,
                   true, {}},
        FolderCase{"TheDocumentsFolderNowWritable",
                   [](ImagePasteSessionTest& t) { return std::optional(t.dir / "notes/../notes"); }, true,
                   std::nullopt, false, {"1.png"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Renaming ------------------------------------------------------------------

const std::string kText = "See ![3](Trip%20Plan-pictures/3.png) and [the file](Trip%20Plan-pictures/3.png).\n";
// Only the image reference changes. The ordinary link to the same file keeps the old name.
const std::string kRenamed = "See ![3](Trip%20Plan-pictures/cover.png) and [the file](Trip%20Plan-pictures/3.png).\n";

class ImageRenameSessionTest : public ImagePasteSessionTest {
protected:
    // The picture must be a real file before a rename is requested, since requests for missing
    // pictures are ignored.
    void SetUp() override {
        dir.write("notes/Trip Plan-pictures/3.png", "three");
        openInEditor(kText);
    }
    // Settles the loop, so on return the alert has either been presented or, in tests that expect
    // none, stayed away.
    void requestRename(const char* image = "3.png") {
        images.handleImageRenameRequest(pictures / image);
        h.settle();
    }
};

TEST_F(ImageRenameSessionTest, ASavedRenameMovesTheFileAndRewritesItsImageReferences) {
    // The typed words are not saved yet. The rename works on the editor's current text, so its
    // save has to carry both the typing and the new reference.
    h.type("Typed. " + kText);
    requestRename();
    ASSERT_EQ(port.renameAlerts.size(), 1u);
    EXPECT_EQ(port.renameAlerts[0], imageRenameAlert("3"));
    EXPECT_EQ(port.renameAlerts[0].buttons, (std::vector<std::string>{"Rename", "Cancel"}));
    // The blanks are trimmed and the picture's extension is added, so " cover " becomes cover.png.
    port.answerRename(" cover ");
    h.settle();
    EXPECT_EQ(pictureNames(), std::vector<std::string>{"cover.png"});
    EXPECT_EQ(onDisk(), "Typed. " + kRenamed);
    EXPECT_EQ(h.editor.text, "Typed. " + kRenamed);
    EXPECT_EQ(h.session->currentMarkdown(), "Typed. " + kRenamed);
    // The baseline has to move along with the text; if it stayed at the old one, the session would
    // go on reporting unsaved changes.
    EXPECT_EQ(h.session->editorBaselineMarkdown(), "Typed. " + kRenamed);
    EXPECT_FALSE(h.session->hasUnsavedEditorChanges());
    EXPECT_EQ(h.window.subtitle, "");
    ASSERT_FALSE(h.window.renders.empty());
    EXPECT_EQ(h.window.renders.back(), "Typed. " + kRenamed);
    EXPECT_EQ(h.prompts.beeps, 0);
}

struct UnsavedRenameCase {
    const char* name;
    // Runs while the rename alert is open, to set up the trouble that the save will meet once the
    // name is given.
    std::function<void(ImagePasteSessionTest&, EditSessionHarness&)> beforeAnswer;
    std::function<void(EditSessionHarness&)> answerSave;
    std::string diskAfter;
    std::string editorAfter;
};

void PrintTo(const UnsavedRenameCase& row, std::ostream* out) { *out << row.name; }

class ImageRenameWithoutSave : public ImageRenameSessionTest,
                               public ::testing::WithParamInterface<UnsavedRenameCase> {};

// The file is moved first and the text saved second. While the save waits for its question the
// picture already has its new name, and each row answers so that the save does not happen. The
// move must then be undone, or the stored reference to 3.png would point at nothing.
TEST_P(ImageRenameWithoutSave, MovesTheImageBack) {
    const auto& row = GetParam();
    requestRename();
    row.beforeAnswer(*this, h);
    port.answerRename("cover");
    h.settle();
    EXPECT_EQ(pictureNames(), std::vector<std::string>{"cover.png"}) << "moved before the save";
    row.answerSave(h);
    h.settle();
    EXPECT_EQ(pictureNames(), std::vector<std::string>{"3.png"});
    EXPECT_EQ(sorvane::test::readFile(pictures / "3.png"), "three");
    EXPECT_EQ(onDisk(), row.diskAfter);
    EXPECT_EQ(h.editor.text, row.editorAfter);
    // The commit has to be over as well, because later rename requests wait for a running one.
    EXPECT_FALSE(h.session->isEditorCommitInFlight());
    EXPECT_TRUE(port.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ImageRenameWithoutSave,
    ::testing::Values(
        UnsavedRenameCase{"ConflictCancelled",
                          [](ImagePasteSessionTest& t, EditSessionHarness& h) {
                              // The stored text now differs from the one that was opened, so the
                              // save raises the conflict question. Answer 2 keeps the editor's
                              // text; answer 1, in the next row, replaces it with the text on
                              // disk.
                              h.disk.files[t.document] = "Another program.\n";
                          },
                          [](EditSessionHarness& h) { h.prompts.answerAlert(2); }, "Another program.\n", kText},
        UnsavedRenameCase{"ConflictReloadedFromDisk",
                          [](ImagePasteSessionTest& t, EditSessionHarness& h) {
                              h.disk.files[t.document] = "Another program.\n";
                          },
                          [](EditSessionHarness& h) { h.prompts.answerAlert(1); }, "Another program.\n",
                          "Another program.\n"},
        UnsavedRenameCase{"WriteRefusedAndPanelCancelled",
                          [](ImagePasteSessionTest& t, EditSessionHarness& h) { h.disk.refused.insert(t.document); },
                          [](EditSessionHarness& h) { h.prompts.answerPanel(std::nullopt); }, kText, kText}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageRenameSessionTest, AWindowClosedDuringTheSaveQuestionMovesTheImageBack) {
    requestRename();
    h.disk.files[document] = "Another program.\n";
    port.answerRename("cover");
    h.settle();
    ASSERT_EQ(h.prompts.alerts.size(), 1u);  // the conflict question is open
    EXPECT_EQ(pictureNames(), std::vector<std::string>{"cover.png"});
    // Nobody can answer the question any more. The names are checked without settling the loop, so
    // the picture must be back by the time the session is destroyed.
    h.session.reset();
    EXPECT_EQ(pictureNames(), std::vector<std::string>{"3.png"});
}

TEST_F(ImageRenameSessionTest, RefusedNamesAndTextsWithoutTheImageOnlyBeep) {
    struct Case {
        const char* name;
        std::string editorText;
    };
    // The first field is both the label and the name typed. The first three names are refused for
    // themselves; "cover" would be fine, but the text holds just a link to the picture and no
    // image.
    const Case cases[] = {
        {"cover.jpg", kText},
        {"", kText},
        {"3", kText},
        {"cover", "No image of it here, only [a link](Trip%20Plan-pictures/3.png).\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Changes the page's text without reporting it as typing. The last case is refused because
        // of this text, so the rename reads the page and does not rely on what the session last
        // heard.
        h.editor.text = c.editorText;
        // The count runs on through the loop, so each case is measured against its own start.
        const int beeps = h.prompts.beeps;
        requestRename();
        port.answerRename(std::string(c.name));
        h.settle();
        EXPECT_EQ(h.prompts.beeps, beeps + 1);
        EXPECT_EQ(pictureNames(), std::vector<std::string>{"3.png"});
        EXPECT_TRUE(h.disk.writes.empty());
    }
}

TEST_F(ImageRenameSessionTest, RequestsForOtherPicturesOrACancelledAlertChangeNothing) {
    dir.write("notes/elsewhere.png", "png");
    // This file exists but lies outside the picture folder; the next one is in the right folder
    // but does not exist. Either reason is enough to ignore a request.
    images.handleImageRenameRequest(dir / "notes/elsewhere.png");
    images.handleImageRenameRequest(pictures / "missing.png");
    h.settle();
    EXPECT_TRUE(port.renameAlerts.empty());

    requestRename();
    port.answerRename(std::nullopt);
    h.settle();
    EXPECT_EQ(pictureNames(), std::vector<std::string>{"3.png"});
    EXPECT_TRUE(h.disk.writes.empty());
    // Cancelling is silent, unlike a refused name, which beeps.
    EXPECT_EQ(h.prompts.beeps, 0);
}

TEST_F(ImageRenameSessionTest, ARequestDuringACommitWaitsForItAndGoesOnOnlyAfterSuccess) {
    h.type("Typed. " + kText);
    // From here the page's answers pile up in `held` and are released one by one, which makes each
    // step of the waiting visible.
    h.editor.holdReplies = true;
    h.session->requestEditorCommit(false, {});
    requestRename();
    EXPECT_TRUE(port.renameAlerts.empty());
    // The running commit's read, then the one the request joined to it,
    // then the rename's own read of the text.
    for (int read = 0; read < 3; ++read) {
        SCOPED_TRACE(read);
        EXPECT_TRUE(port.renameAlerts.empty());
        ASSERT_EQ(h.editor.held.size(), 1u);
        h.editor.answerOldest();
        h.settle();
    }
    EXPECT_EQ(onDisk(), "Typed. " + kText);
    EXPECT_EQ(port.renameAlerts.size(), 1u);
    port.answerRename(std::nullopt);

    // A chain that fails (the page answers no text) ends the request.
    h.type("Typed again. " + kText);
    h.editor.text = std::nullopt;
    h.session->requestEditorCommit(false, {});
    requestRename();
    // Two reads this time, the running commit's and the joined one's. As they bring no text, the
    // rename's own third read must not follow and the alert count stays at the 1 from before.
    for (int read = 0; read < 2; ++read) {
        ASSERT_EQ(h.editor.held.size(), 1u);
        h.editor.answerOldest();
        h.settle();
    }
    EXPECT_TRUE(h.editor.held.empty());
    EXPECT_EQ(port.renameAlerts.size(), 1u);
    EXPECT_FALSE(h.session->isEditorCommitInFlight());
}

}  // namespace
}  // namespace sorvane::editor::test
