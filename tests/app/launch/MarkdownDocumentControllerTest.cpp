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
    void confirmUnsavedChanges(std::function<void(bool)> completion) override { completion(true); }
    void openProjectFolder(const std::filesystem::path& folder) override { folder_ = folder; }
    std::optional<std::filesystem::path> projectFolder() const override { return folder_; }
    void enterEditMode(bool autofocus) override { editModeAutofocus = autofocus; }
    void present() override { ++presented; }
    bool isKeyWindow() const override { return isKey; }

    int presented = 0;
    bool isKey = false;
    std::optional<bool> editModeAutofocus;
    // What the window flags said when the window was set up.
    bool joinedTab = false;

private:
    std::optional<std::filesystem::path> folder_;
};

// Window set-up consumes the new-tab flag, as the document window does.
class RecordingFactory final : public DocumentWindowFactory {
public:
    explicit RecordingFactory(DocumentOpenFlags& flags) : flags_(flags) {}

    std::shared_ptr<DocumentWindow> makeWindowController(const std::shared_ptr<MarkdownDocument>&) override {
        auto window = std::make_shared<RecordingWindow>();
        window->joinedTab = flags_.nextDocumentOpensInNewTab;
        flags_.nextDocumentOpensInNewTab = false;
        made.push_back(window);
        return window;
    }

    std::vector<std::shared_ptr<RecordingWindow>> made;

private:
    DocumentOpenFlags& flags_;
};

class ScriptedPanel final : public OpenPanel {
public:
    void configure(const OpenPanelConfiguration& c) override { configuration = c; }
    void begin(std::function<void(OpenPanelResponse, std::vector<std::filesystem::path>)> completion) override {
        pending = std::move(completion);
    }
    void finish(OpenPanelResponse response, std::vector<std::filesystem::path> urls = {}) {
        auto completion = std::move(pending);
        completion(response, std::move(urls));
    }

    OpenPanelConfiguration configuration;
    std::function<void(OpenPanelResponse, std::vector<std::filesystem::path>)> pending;
};

class MarkdownDocumentControllerTest : public ::testing::Test {
protected:
    MarkdownDocumentControllerTest() {
        controller.setFolderOpener([this](const std::filesystem::path& folder) {
            controller.openFolderInDocumentWindow(folder, controller.currentDocumentWindow());
        });
    }

    test::TempDir dir;
    DocumentOpenFlags flags;
    RecordingFactory factory{flags};
    MarkdownDocumentController controller{factory, flags};
    ScriptedPanel panel;
};

TEST_F(MarkdownDocumentControllerTest, OpenPanelOffersOneFileOrFolderOfTheMarkdownTypes) {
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
    const auto file = c.chooseFile ? dir.write("a.md", "# A") : dir / "missing.md";
    std::optional<MarkdownDocumentError> error;

    controller.nextOpenPanelOpensTab = true;
    controller.openDocument(panel, [&](const std::filesystem::path&, const MarkdownDocumentError& e) { error = e; });
    EXPECT_FALSE(controller.nextOpenPanelOpensTab);
    EXPECT_TRUE(controller.pendingPanelTabOpen());
    EXPECT_TRUE(flags.nextDocumentOpensInNewTab);

    panel.finish(c.response, c.response == OpenPanelResponse::ok ? std::vector{file} : std::vector<std::filesystem::path>{});

    EXPECT_FALSE(controller.pendingPanelTabOpen());
    EXPECT_FALSE(flags.nextDocumentOpensInNewTab);
    EXPECT_EQ(!factory.made.empty() && factory.made.front()->joinedTab, c.expectWindowJoinsTab);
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
    controller.openDocumentWithContentsOfURL(dir / "." / "a.md", true,
                                             [&](auto, bool alreadyOpen, auto) { wasOpen = alreadyOpen; });

    EXPECT_TRUE(wasOpen);
    ASSERT_EQ(factory.made.size(), 1u);
    EXPECT_EQ(factory.made.front()->presented, 2);
    EXPECT_EQ(controller.recentDocuments().recentDocumentURLs(), std::vector{file});
}

TEST_F(MarkdownDocumentControllerTest, AFileThatIsNotUtf8IsAnErrorAndNoWindow) {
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

    controller.nextOpenPanelOpensTab = true;
    controller.beginOpenPanel(panel, nullptr);
    controller.openUntitledDocumentAndDisplay(true);
    ASSERT_EQ(factory.made.size(), 1u);
    EXPECT_EQ(factory.made.front()->editModeAutofocus, true);
    EXPECT_FALSE(controller.pendingPanelTabOpen());
    EXPECT_FALSE(flags.nextDocumentOpensInNewTab);
}

TEST_F(MarkdownDocumentControllerTest, ClearingTheRecentDocumentsAnnouncesItOnce) {
    controller.openDocumentWithContentsOfURL(dir.write("a.md", "# A"), false, nullptr);
    int announcements = 0;
    controller.recentDocumentsDidClear().connect([&](MarkdownDocumentController& sender) {
        EXPECT_EQ(&sender, &controller);
        ++announcements;
    });
    controller.clearRecentDocuments();

    EXPECT_EQ(announcements, 1);
    EXPECT_TRUE(controller.recentDocuments().recentDocumentURLs().empty());
}

TEST_F(MarkdownDocumentControllerTest, ClosingADocumentsLastWindowForgetsTheDocument) {
    controller.openDocumentWithContentsOfURL(dir.write("a.md", "# A"), true, nullptr);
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
    controller.openFolderInDocumentWindow(dir / "notes", nullptr);

    const auto documents = controller.relaunchDocuments();
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0].fileURL, file);
    EXPECT_EQ(documents[1].fileURL, std::nullopt);
    EXPECT_EQ(documents[1].projectFolder, dir / "notes");
}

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
