/*
 * Exercises the controller that turns open requests into documents and windows. A request goes
 * from the controller to a reader, and the result comes back through a completion that leads to a
 * new window, an open one brought forward, a folder handed to the folder opener or an error. One
 * fixture uses a reader that answers at once, so an open is over when the call returns; the other
 * holds reads back so that tests choose the order in which they end. Factory and controller share
 * one DocumentOpenFlags, through which a new-tab request reaches the window being made.
 */
#include "app/launch/MarkdownDocumentController.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane::app {
namespace {

class RecordingWindow final : public DocumentWindow {
public:
    bool hasUnsavedEditorChanges() const override { return false; }
    bool isEditorCommitInFlight() const override { return false; }
    // Agrees at once, so a question about unsaved changes never holds up these tests.
    void confirmUnsavedChanges(std::function<void(bool)> completion) override { completion(true); }
    void openProjectFolder(const std::filesystem::path& folder) override { folder_ = folder; }
    std::optional<std::filesystem::path> projectFolder() const override { return folder_; }
    void enterEditMode(bool autofocus) override { editModeAutofocus = autofocus; }
    void present() override { ++presented; }
    bool isKeyWindow() const override { return isKey; }

    int presented = 0;
    bool isKey = false;
    // Empty until enterEditMode() is called, then the autofocus it was given, so a test can tell
    // "not called" from "called with false".
    std::optional<bool> editModeAutofocus;
    // What the window flags said when the window was set up.
    bool joinedTab = false;

private:
    std::optional<std::filesystem::path> folder_;
};

// Window set-up consumes the new-tab flag, as the document window does.
class RecordingFactory final : public DocumentWindowFactory {
public:
    // Must be the same flags object the controller holds, and must outlive the factory: clearing
    // the flag here is how the controller's request counts as used.
    explicit RecordingFactory(DocumentOpenFlags& flags) : flags_(flags) {}

    std::shared_ptr<DocumentWindow> makeWindowController(const std::shared_ptr<MarkdownDocument>&) override {
        auto window = std::make_shared<RecordingWindow>();
        // Copied before the flag is cleared; the other way round each window would look like an
        // ordinary one.
        window->joinedTab = flags_.nextDocumentOpensInNewTab;
        flags_.nextDocumentOpensInNewTab = false;
        made.push_back(window);
        return window;
    }

    // Shared ownership keeps closed windows alive, so tests can still inspect them or pass their
    // address to windowDidClose().
    std::vector<std::shared_ptr<RecordingWindow>> made;

private:
    DocumentOpenFlags& flags_;
};

// Stands in for a dialog that stays up: begin() only stores the completion, and the test ends the
// dialog with finish().
class ScriptedPanel final : public OpenPanel {
public:
    void configure(const OpenPanelConfiguration& c) override { configuration = c; }
    void begin(std::function<void(OpenPanelResponse, std::vector<std::filesystem::path>)> completion) override {
        pending = std::move(completion);
    }
    void finish(OpenPanelResponse response, std::vector<std::filesystem::path> urls = {}) {
        // Moved out before the call, so a completion that begins the panel again does not
        // overwrite the function being run. Needs an earlier begin(), as calling an empty
        // std::function throws.
        auto completion = std::move(pending);
        completion(response, std::move(urls));
    }

    OpenPanelConfiguration configuration;
    std::function<void(OpenPanelResponse, std::vector<std::filesystem::path>)> pending;
};

// Answers inside read(), as a fast disk would seem to.
class ImmediateReader final : public DocumentReader {
public:
    void read(std::filesystem::path url, Completion completion) override { completion(MarkdownDocument::open(url)); }
};

// The controller takes references to factory, flags and reader, so it is declared after them and
// destroyed before them.
class MarkdownDocumentControllerTest : public ::testing::Test {
protected:
    MarkdownDocumentControllerTest() {
        // Sends a folder to the current document window. With no window open that is null, and
        // openFolderInDocumentWindow() then makes a new one.
        controller.setFolderOpener([this](const std::filesystem::path& folder) {
            controller.openFolderInDocumentWindow(folder, controller.currentDocumentWindow());
        });
    }

    test::TempDir dir;
    DocumentOpenFlags flags;
    RecordingFactory factory{flags};
    ImmediateReader reader;
    MarkdownDocumentController controller{factory, flags, reader};
    ScriptedPanel panel;
};

TEST_F(MarkdownDocumentControllerTest, OpenPanelOffersOneFileOrFolderOfTheMarkdownTypes) {
    // The panel is never finished here; its configuration is complete as soon as openDocument()
    // returns.
    controller.openDocument(panel, nullptr);
    EXPECT_FALSE(panel.configuration.allowsMultipleSelection);
    EXPECT_TRUE(panel.configuration.canChooseFiles);
    EXPECT_TRUE(panel.configuration.canChooseDirectories);
    EXPECT_EQ(panel.configuration.message, "Choose a Markdown file or folder");
    EXPECT_EQ(panel.configuration.allowedExtensions,
              (std::vector<std::string>{"md", "markdown", "mdown", "mdx", "txt"}));
}

// The new-tab request through the three ways a tab dialog can end.
struct NewTabCase {
    std::string name;
    OpenPanelResponse response;
    bool chooseFile;  // else a missing file
    bool expectWindowJoinsTab;
};

class NewTabTest : public MarkdownDocumentControllerTest, public ::testing::WithParamInterface<NewTabCase> {};

TEST_P(NewTabTest, RequestNeverOutlivesItsDialog) {
    const NewTabCase& c = GetParam();
    // For Cancel the file exists but is never handed over, so the missing window there is due to
    // the response alone.
    const auto file = c.chooseFile ? dir.write("a.md", "# A") : dir / "missing.md";
    std::optional<MarkdownDocumentError> error;

    // A one-shot request: starting the panel uses it up and turns it into pendingPanelTabOpen()
    // plus the shared window flag, as the next three checks show.
    controller.nextOpenPanelOpensTab = true;
    controller.openDocument(panel, [&](const std::filesystem::path&, const MarkdownDocumentError& e) { error = e; });
    EXPECT_FALSE(controller.nextOpenPanelOpensTab);
    EXPECT_TRUE(controller.pendingPanelTabOpen());
    EXPECT_TRUE(flags.nextDocumentOpensInNewTab);

    // The reader answers at once, so the whole open, failed or not, is over when finish() returns.
    panel.finish(c.response, c.response == OpenPanelResponse::ok ? std::vector{file} : std::vector<std::filesystem::path>{});

    EXPECT_FALSE(controller.pendingPanelTabOpen());
    // After a cancel or a failed read no window is made, so the factory does not clear this flag
    // and the controller has to. A flag left set would put the next ordinary document in a tab.
    EXPECT_FALSE(flags.nextDocumentOpensInNewTab);
    EXPECT_EQ(!factory.made.empty() && factory.made.front()->joinedTab, c.expectWindowJoinsTab);
    // Only a confirmed choice of the missing file reports an error; a cancel leaves the completion
    // without one.
    EXPECT_EQ(error.has_value(), c.response == OpenPanelResponse::ok && !c.chooseFile);
}

INSTANTIATE_TEST_SUITE_P(Cases, NewTabTest,
                         ::testing::Values(NewTabCase{"Cancel", OpenPanelResponse::cancel, true, false},
                                           NewTabCase{"OpenFile", OpenPanelResponse::ok, true, true},
                                           NewTabCase{"OpenFails", OpenPanelResponse::ok, false, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(MarkdownDocumentControllerTest, AnOrdinaryOpenLeavesTheTabFlagsAlone) {
    const auto file = dir.write("a.md", "# A");
    controller.openDocument(panel, nullptr);
    EXPECT_FALSE(controller.pendingPanelTabOpen());
    panel.finish(OpenPanelResponse::ok, {file});

    ASSERT_EQ(factory.made.size(), 1u);
    EXPECT_FALSE(factory.made.front()->joinedTab);
    EXPECT_EQ(factory.made.front()->presented, 1);
}

// The read finds a folder, which goes through the fixture's folder opener. As no window exists, an
// untitled document is made to carry the folder, while the completion gets neither a document nor
// an error.
TEST_F(MarkdownDocumentControllerTest, AFolderBecomesNoDocumentButANavigatorOfANewWindow) {
    std::filesystem::create_directory(dir / "notes");
    bool called = false;
    controller.openDocumentWithContentsOfURL(dir / "notes", true, [&](auto document, bool alreadyOpen, auto error) {
        called = true;
        EXPECT_EQ(document, nullptr);
        EXPECT_FALSE(alreadyOpen);
        EXPECT_FALSE(error.has_value());
    });
    EXPECT_TRUE(called);
    ASSERT_EQ(factory.made.size(), 1u);
    EXPECT_EQ(factory.made.front()->projectFolder(), dir / "notes");
    ASSERT_EQ(controller.documents().size(), 1u);
    EXPECT_FALSE(controller.documents().front().document->fileURL().has_value());
}

TEST_F(MarkdownDocumentControllerTest, AFolderGoesToTheKeyWindowElseTheFirst) {
    controller.openDocumentWithContentsOfURL(dir.write("a.md", "# A"), true, nullptr);
    controller.openDocumentWithContentsOfURL(dir.write("b.md", "# B"), true, nullptr);
    std::filesystem::create_directory(dir / "one");
    std::filesystem::create_directory(dir / "two");
    ASSERT_EQ(factory.made.size(), 2u);

    // Neither window is key yet, so "one" falls to the first. Making the second window key then
    // draws "two" there, although the first already has a folder.
    controller.openDocumentWithContentsOfURL(dir / "one", true, nullptr);
    factory.made[1]->isKey = true;
    controller.openDocumentWithContentsOfURL(dir / "two", true, nullptr);

    EXPECT_EQ(factory.made[0]->projectFolder(), dir / "one");
    EXPECT_EQ(factory.made[1]->projectFolder(), dir / "two");
}

TEST_F(MarkdownDocumentControllerTest, AnOpenFileIsBroughtForwardNotOpenedTwice) {
    const auto file = dir.write("a.md", "# A");
    controller.openDocumentWithContentsOfURL(file, true, nullptr);
    bool wasOpen = false;
    // The "." component spells the same file differently, so the match cannot rest on the raw path
    // text.
    controller.openDocumentWithContentsOfURL(dir / "." / "a.md", true,
                                             [&](auto, bool alreadyOpen, auto) { wasOpen = alreadyOpen; });

    EXPECT_TRUE(wasOpen);
    ASSERT_EQ(factory.made.size(), 1u);
    // Presented once when opened and once when asked for again. The recent list keeps a single
    // entry, without the "." component.
    EXPECT_EQ(factory.made.front()->presented, 2);
    EXPECT_EQ(controller.recentDocuments().recentDocumentURLs(), std::vector{file});
}

TEST_F(MarkdownDocumentControllerTest, AFileThatIsNotUtf8IsAnErrorAndNoWindow) {
    // In UTF-8, 0xE9 announces a three-byte sequence, but the text ends there, so it cannot be
    // decoded.
    const auto file = dir.write("latin1.md", "caf\xe9");
    std::optional<MarkdownDocumentError> error;
    controller.openDocumentWithContentsOfURL(file, true, [&](auto, bool, auto e) { error = e; });

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, MarkdownDocumentError::Kind::corruptFile);
    EXPECT_TRUE(factory.made.empty());
    EXPECT_TRUE(controller.documents().empty());
}

TEST_F(MarkdownDocumentControllerTest, UntitledDocumentOpensInEditModeOnlyWhenDisplayed) {
    controller.openUntitledDocumentAndDisplay(false);
    EXPECT_TRUE(factory.made.empty());

    // The tab panel is left unanswered, so its request is still pending when the untitled document
    // is displayed. Displaying it has to settle that request, or the flag would pass to a later
    // document.
    controller.nextOpenPanelOpensTab = true;
    controller.beginOpenPanel(panel, nullptr);
    controller.openUntitledDocumentAndDisplay(true);
    ASSERT_EQ(factory.made.size(), 1u);
    // Fails for an empty optional too, so this also proves that enterEditMode() was called.
    EXPECT_EQ(factory.made.front()->editModeAutofocus, true);
    EXPECT_FALSE(controller.pendingPanelTabOpen());
    EXPECT_FALSE(flags.nextDocumentOpensInNewTab);
}

TEST_F(MarkdownDocumentControllerTest, ClearingTheRecentDocumentsAnnouncesItOnce) {
    controller.openDocumentWithContentsOfURL(dir.write("a.md", "# A"), false, nullptr);
    int announcements = 0;
    controller.recentDocumentsDidClear().connect([&](MarkdownDocumentController& sender) {
        // Compares addresses: listeners must be handed this very controller, not a copy.
        EXPECT_EQ(&sender, &controller);
        ++announcements;
    });
    controller.clearRecentDocuments();

    EXPECT_EQ(announcements, 1);
    EXPECT_TRUE(controller.recentDocuments().recentDocumentURLs().empty());
}

TEST_F(MarkdownDocumentControllerTest, ClosingADocumentsLastWindowForgetsTheDocument) {
    controller.openDocumentWithContentsOfURL(dir.write("a.md", "# A"), true, nullptr);
    // Opened without display, so b has no window at all. It must survive the closing of a's
    // window, because a document is forgotten when its last window closes and not merely for
    // having none.
    controller.openDocumentWithContentsOfURL(dir.write("b.md", "# B"), false, nullptr);
    ASSERT_EQ(controller.documents().size(), 2u);

    controller.windowDidClose(factory.made.front().get());

    ASSERT_EQ(controller.documents().size(), 1u);
    EXPECT_EQ(controller.documents().front().document->fileURL(), dir / "b.md");
}

TEST_F(MarkdownDocumentControllerTest, RelaunchDocumentsFollowDocumentOrder) {
    const auto file = dir.write("a.md", "# A");
    controller.openDocumentWithContentsOfURL(file, true, nullptr);
    std::filesystem::create_directory(dir / "notes");
    // A null window asks for a new one, which adds an untitled document after a.md.
    controller.openFolderInDocumentWindow(dir / "notes", nullptr);

    const auto documents = controller.relaunchDocuments();
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0].fileURL, file);
    // The second document has no file of its own; only its project folder lets a relaunch restore
    // it.
    EXPECT_EQ(documents[1].fileURL, std::nullopt);
    EXPECT_EQ(documents[1].projectFolder, dir / "notes");
}

// Holds every read until the test answers it, in whatever order it likes.
class ScriptedReader final : public DocumentReader {
public:
    struct Request {
        std::filesystem::path url;
        Completion completion;
    };

    void read(std::filesystem::path url, Completion completion) override {
        requests.push_back(Request{std::move(url), std::move(completion)});
    }
    /// Answers request `index` with what the disk holds now.
    void answer(std::size_t index) { answer(index, MarkdownDocument::open(requests.at(index).url)); }
    // The completion is moved to a local because running it can make the controller start another
    // read. That appends to `requests` and may reallocate it, which would destroy a function still
    // running inside the vector. Moving it out also lets the check catch a second answer.
    void answer(std::size_t index, DocumentReadResult result) {
        auto completion = std::move(requests.at(index).completion);
        ASSERT_TRUE(completion) << "request " << index << " answered twice";
        completion(std::move(result));
    }

    // Indexed by the order in which reads were started. Answered entries stay, so an index keeps
    // its meaning for the whole test.
    std::vector<Request> requests;
};

// Opens here stay pending until the test answers their reads. No folder opener is installed, so a
// test that opens a folder sets its own.
class PendingOpenTest : public ::testing::Test {
protected:
    // What each completion saw, in the order they ran.
    struct Finished {
        std::filesystem::path url;
        std::shared_ptr<MarkdownDocument> document;
        bool alreadyOpen = false;
        std::optional<MarkdownDocumentError> error;
    };

    void open(const std::filesystem::path& url) {
        // The path is captured by value because the completion runs long after open() has
        // returned, when the caller's temporary is gone.
        controller.openDocumentWithContentsOfURL(url, true, [this, url](auto document, bool alreadyOpen, auto error) {
            finished.push_back(Finished{url, std::move(document), alreadyOpen, std::move(error)});
        });
    }
    std::vector<std::filesystem::path> documentURLs() const {
        std::vector<std::filesystem::path> urls;
        for (const auto& entry : controller.documents()) urls.push_back(entry.document->fileURL().value_or(""));
        return urls;
    }

    test::TempDir dir;
    DocumentOpenFlags flags;
    RecordingFactory factory{flags};
    ScriptedReader reader;
    MarkdownDocumentController controller{factory, flags, reader};
    std::vector<Finished> finished;
};

// Files handed over together open in that order, however their reads end.
struct ReadOrderCase {
    std::string name;
    // Request indices in the order they are answered; each index appears once, or ScriptedReader
    // reports a double answer.
    std::vector<std::size_t> answers;

    // GoogleTest finds this by argument-dependent lookup and prints the case name in place of a
    // dump of the object's bytes.
    friend void PrintTo(const ReadOrderCase& c, std::ostream* out) { *out << c.name; }
};

class OpenOrderTest : public PendingOpenTest, public ::testing::WithParamInterface<ReadOrderCase> {};

TEST_P(OpenOrderTest, OpensFinishInTheOrderTheyWereAskedFor) {
    const std::vector<std::filesystem::path> files{dir.write("a.md", "# A"), dir.write("b.md", "# B"),
                                                   dir.write("c.md", "# C")};
    for (const auto& file : files) open(file);
    // All reads start at once; only finishing is serialized. No window may appear before the first
    // answer.
    ASSERT_EQ(reader.requests.size(), files.size());
    EXPECT_TRUE(factory.made.empty());
    EXPECT_TRUE(controller.isOpeningDocuments());

    // Replays which answers have arrived to work out how many opens may be finished. For the
    // answers {1, 2, 0}, `ready` is 0, 0 and then 3, as the first file holds back the others; for
    // {1, 0, 2} it is 0, 2, 3.
    std::vector<bool> answered(files.size(), false);
    for (std::size_t index : GetParam().answers) {
        reader.answer(index);
        answered[index] = true;
        // Only an unbroken run of answers from the first one may finish.
        std::size_t ready = 0;
        while (ready < files.size() && answered[ready]) ++ready;
        ASSERT_EQ(finished.size(), ready) << "after answering " << index;
        ASSERT_EQ(factory.made.size(), ready) << "after answering " << index;
    }

    ASSERT_EQ(finished.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(finished[i].url, files[i]);
        EXPECT_FALSE(finished[i].error.has_value());
        EXPECT_EQ(factory.made[i]->presented, 1);
    }
    EXPECT_EQ(documentURLs(), files);
    // The recent list is newest first, so it is the reverse of the opening order.
    EXPECT_EQ(controller.recentDocuments().recentDocumentURLs(),
              (std::vector<std::filesystem::path>{files[2], files[1], files[0]}));
    EXPECT_FALSE(controller.isOpeningDocuments());
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenOrderTest,
                         ::testing::Values(ReadOrderCase{"InOrder", {0, 1, 2}}, ReadOrderCase{"Reversed", {2, 1, 0}},
                                           ReadOrderCase{"MiddleFirst", {1, 2, 0}},
                                           ReadOrderCase{"FirstLast", {1, 0, 2}}),
                         [](const auto& info) { return info.param.name; });

// Neither open finds a document when it is asked for, so both are read. The second must look again
// when its turn comes and then find the document that the first has just made.
TEST_F(PendingOpenTest, AFileAskedForTwiceWhileReadingGetsOneWindow) {
    const auto file = dir.write("a.md", "# A");
    open(file);
    open(dir / "." / "a.md");
    ASSERT_EQ(reader.requests.size(), 2u);

    // The second read ends first but has to wait; its result may not make a window ahead of the
    // first request.
    reader.answer(1);
    reader.answer(0);

    ASSERT_EQ(finished.size(), 2u);
    EXPECT_FALSE(finished[0].alreadyOpen);
    EXPECT_TRUE(finished[1].alreadyOpen);
    EXPECT_EQ(finished[1].document, finished[0].document);
    ASSERT_EQ(factory.made.size(), 1u);
    EXPECT_EQ(factory.made.front()->presented, 2);
    EXPECT_EQ(controller.documents().size(), 1u);
}

// Whether a file is open is checked when it is asked for and again when its turn comes. The window
// closes in between, so the first finding no longer holds and a fresh read is needed.
TEST_F(PendingOpenTest, AnOpenFileWhoseWindowClosedWhileWaitingIsReadAgain) {
    const auto shown = dir.write("a.md", "# A");
    open(shown);
    reader.answer(0);
    ASSERT_EQ(factory.made.size(), 1u);

    open(dir.write("b.md", "# B"));
    open(shown);
    // Open already: no read for it, but it waits for b.
    ASSERT_EQ(reader.requests.size(), 2u);
    controller.windowDidClose(factory.made.front().get());

    // Finishes b, which gives the waiting open its turn. Its document is gone, so a third read
    // starts; the two finished opens so far are the first a and b.
    reader.answer(1);
    ASSERT_EQ(reader.requests.size(), 3u);
    EXPECT_EQ(reader.requests[2].url, shown);
    EXPECT_EQ(finished.size(), 2u);

    reader.answer(2);
    ASSERT_EQ(finished.size(), 3u);
    EXPECT_FALSE(finished[2].alreadyOpen);
    // One window for the first a, one for b and one for a opened again. The document list puts a
    // after b, as it was opened anew.
    EXPECT_EQ(factory.made.size(), 3u);
    EXPECT_EQ(documentURLs(), (std::vector<std::filesystem::path>{dir / "b.md", shown}));
}

TEST_F(PendingOpenTest, AFailedReadReportsItsErrorInTurnAndTheNextOpenFollows) {
    const auto missing = dir / "gone.md";
    const auto file = dir.write("a.md", "# A");
    open(missing);
    open(file);

    // This read succeeded, but its open waits behind the missing file, whose error must be
    // reported first.
    reader.answer(1);
    EXPECT_TRUE(finished.empty());
    reader.answer(0);

    ASSERT_EQ(finished.size(), 2u);
    ASSERT_TRUE(finished[0].error.has_value());
    EXPECT_EQ(finished[0].error->kind, MarkdownDocumentError::Kind::readFailed);
    EXPECT_EQ(finished[0].error->cause.kind, platform::FileErrorKind::notFound);
    EXPECT_EQ(finished[0].document, nullptr);
    EXPECT_FALSE(finished[1].error.has_value());
    ASSERT_EQ(factory.made.size(), 1u);
    EXPECT_EQ(documentURLs(), std::vector{file});
}

TEST_F(PendingOpenTest, TheEndOfTheOpensIsAnnouncedOnceTheLastHasFinished) {
    int announcements = 0;
    controller.documentOpensDidFinish().connect([&] {
        ++announcements;
        // Checked inside the signal: by then the controller must already count as idle and both
        // completions must have run, so a listener can rely on either.
        EXPECT_FALSE(controller.isOpeningDocuments());
        EXPECT_EQ(finished.size(), 2u);
    });
    open(dir.write("a.md", "# A"));
    open(dir / "gone.md");

    reader.answer(0);
    EXPECT_EQ(announcements, 0);
    EXPECT_TRUE(controller.isOpeningDocuments());
    // A failed open ends its turn like a successful one; otherwise the announcement would never
    // come.
    reader.answer(1);
    EXPECT_EQ(announcements, 1);
}

TEST_F(PendingOpenTest, AFolderGoesToTheFolderOpeningOnceRead) {
    std::vector<std::filesystem::path> folders;
    controller.setFolderOpener([&](const std::filesystem::path& folder) { folders.push_back(folder); });
    std::filesystem::create_directory(dir / "notes");
    open(dir / "notes");
    // Only the read tells a folder from a file, so the opener cannot be called any earlier.
    EXPECT_TRUE(folders.empty());

    reader.answer(0);
    EXPECT_EQ(folders, std::vector{dir / "notes"});
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].document, nullptr);
    EXPECT_FALSE(finished[0].error.has_value());
    // This opener only records the folder, so the controller on its own makes no document for it.
    EXPECT_TRUE(controller.documents().empty());
}

TEST_F(PendingOpenTest, ATabOpenLastsUntilItsReadHasFinished) {
    ScriptedPanel panel;
    controller.nextOpenPanelOpensTab = true;
    controller.openDocument(panel, nullptr);
    panel.finish(OpenPanelResponse::ok, {dir.write("a.md", "# A")});
    // The panel is closed but its window does not exist yet. Clearing the flags with the dialog
    // would make that window an ordinary one.
    EXPECT_TRUE(controller.pendingPanelTabOpen());
    EXPECT_TRUE(flags.nextDocumentOpensInNewTab);

    reader.answer(0);
    EXPECT_FALSE(controller.pendingPanelTabOpen());
    EXPECT_FALSE(flags.nextDocumentOpensInNewTab);
    ASSERT_EQ(factory.made.size(), 1u);
    EXPECT_TRUE(factory.made.front()->joinedTab);
}

// No fixture here, because the controller has to be destroyed while the reader still holds its
// completion.
TEST(PendingOpenLifetimeTest, AReadEndingAfterTheControllerIsGoneIsDropped) {
    test::TempDir dir;
    DocumentOpenFlags flags;
    RecordingFactory factory{flags};
    ScriptedReader reader;
    bool completed = false;
    {
        MarkdownDocumentController controller{factory, flags, reader};
        controller.openDocumentWithContentsOfURL(dir.write("a.md", "# A"), true,
                                                 [&](auto, bool, auto) { completed = true; });
    }
    // Runs a completion handed out by the destroyed controller. It must notice that and touch
    // neither the factory nor the caller's completion.
    reader.answer(0);
    EXPECT_FALSE(completed);
    EXPECT_TRUE(factory.made.empty());
}

// With a limit of 2 the list goes a; b, a; a, b; c, a. Noting a again moves it to the front, so c
// pushes out b. Without that move a would be the one dropped.
TEST(RecentDocumentsTest, NewestFirstWithoutDuplicatesWithinTheLimit) {
    RecentDocuments recents(2);
    recents.noteNewRecentDocumentURL("/a.md");
    recents.noteNewRecentDocumentURL("/b.md");
    recents.noteNewRecentDocumentURL("/a.md");
    recents.noteNewRecentDocumentURL("/c.md");
    EXPECT_EQ(recents.recentDocumentURLs(), (std::vector<std::filesystem::path>{"/c.md", "/a.md"}));
}

}  // namespace
}  // namespace sorvane::app
