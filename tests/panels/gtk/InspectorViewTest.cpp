// The inspector on screen: rows for untitled and saved documents, the path
// row with Copy Path and reveal, the tabs across updates.
#include "panels/gtk/InspectorView.h"

#include "support/FakeFileManager.h"
#include "support/MainContextPump.h"
#include "support/TempDir.h"
#include "support/WindowPicture.h"

#include <gtest/gtest.h>
#include <gdkmm/clipboard.h>
#include <glibmm/convert.h>
#include <gtkmm/window.h>

#include <chrono>

namespace sorvane::panels {
namespace {

namespace fs = std::filesystem;

// As a click does: the button's "clicked", toggling a toggle button first.
void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }
using namespace std::chrono_literals;

// Members are destroyed in reverse order, so the controller goes before the window. The destructor
// therefore takes the view out of the window first, while both still exist.
struct ShownInspector {
    Gtk::Window window;
    InspectorViewController controller;
    // The format holds the home directory, the locale and the time zone as strings, which keeps
    // the expected texts independent of the machine's own settings.
    explicit ShownInspector(InspectorFormat format) : controller(std::move(format)) {
        window.set_default_size(300, 560);
        window.set_child(controller.view());
        window.present();
        sorvane::test::waitForTwoFrames(GTK_WIDGET(window.gobj()));
    }
    ~ShownInspector() {
        window.unset_child();
        window.destroy();
    }
    InspectorView& view() { return controller.inspectorView(); }
};

// Turns the asynchronous clipboard read into a plain call by running the main context until the
// callback has fired. The result is empty when the read fails or does not finish in time, so
// comparing it with a string then fails the test.
std::optional<std::string> clipboardText(Gtk::Widget& widget) {
    std::optional<std::string> text;
    bool done = false;
    auto clipboard = widget.get_clipboard();
    clipboard->read_text_async([&](Glib::RefPtr<Gio::AsyncResult>& result) {
        try {
            text = clipboard->read_text_finish(result);
        } catch (const Glib::Error&) {
        }
        // Set after a failed read too, or the wait below would run to its limit.
        done = true;
    });
    sorvane::test::pumpUntil(nullptr, [&] { return done; }, 10s, 1ms);
    return text;
}

TEST(InspectorView, UntitledDocumentHasNoPathSizeOrModifiedRow) {
    ShownInspector shown({"/home/nobody", "en_US", "UTC"});
    shown.controller.update(makeDocumentMetadata(std::nullopt, "# Title\n\nSome words here."));
    auto& view = shown.view();
    EXPECT_EQ(view.valueOf("File Name"), "Untitled");
    // The whole list is compared, so this checks the order of the rows as well as the absence of
    // the path, size and modified rows.
    EXPECT_EQ(view.documentLabels(), (std::vector<std::string>{"File Name", "Document Type", "Words", "Characters",
                                                               "Lines", "Headings", "Links", "Images"}));
    EXPECT_EQ(view.pathRow(), nullptr);
    // "#", "Title", "Some", "words" and "here." make five: the heading mark counts as a word of
    // its own.
    EXPECT_EQ(view.valueOf("Words"), "5");
}

// `file` is initialized by writing through `home`, so `home` must be declared first. The file is
// empty on disk, and each test gets a fresh directory.
class SavedDocumentTest : public testing::Test {
protected:
    sorvane::test::TempDir home{"inspector-home"};
    fs::path file = home.write("Notes/Reading list.md", "");
};

TEST_F(SavedDocumentTest, ShowsTheShortPathWithTheFullPathInTooltipAndCopyPath) {
    // The temporary directory is passed as the home directory, which is what lets the path row
    // shorten it to "~".
    ShownInspector shown({home.path().string(), "en_US", "UTC"});
    shown.controller.update(makeDocumentMetadata(file, ""));
    auto& view = shown.view();
    EXPECT_EQ(view.valueOf("Full Path"), "~/Notes/Reading list.md");
    // The size comes from the empty file on disk and is spelled out as a word, not as "0".
    EXPECT_EQ(view.valueOf("File Size"), "Zero KB");
    EXPECT_TRUE(view.valueOf("Modified"));
    ASSERT_NE(view.pathRow(), nullptr);
    EXPECT_EQ(view.pathRow()->get_tooltip_text().raw(), file.string());

    // activate_action returns false when the widget finds no action of that name, so this also
    // checks that the action is installed.
    ASSERT_TRUE(view.activate_action("inspector.copy-path"));
    EXPECT_EQ(clipboardText(view), file.string());
}

TEST_F(SavedDocumentTest, PathRowTogglesOnClickAndRevealLeavesItAlone) {
    ShownInspector shown({home.path().string(), "en_US", "UTC"});
    std::vector<fs::path> revealed;
    shown.view().onReveal = [&](const fs::path& path) { revealed.push_back(path); };
    shown.controller.update(makeDocumentMetadata(file, ""));
    auto& view = shown.view();
    ASSERT_NE(view.pathRow(), nullptr);
    // Activating the row stands for a click on it; the path starts out collapsed.
    view.pathRow()->activate();
    EXPECT_TRUE(view.isPathExpanded());
    // The button must report the path without also toggling the row it belongs to.
    click(*view.revealButton());
    EXPECT_TRUE(view.isPathExpanded());
    EXPECT_EQ(revealed, (std::vector<fs::path>{file}));
    ASSERT_TRUE(view.activate_action("inspector.reveal"));
    // One path from the button and one from the action: both ways lead to the same callback.
    EXPECT_EQ(revealed.size(), 2u);
    // Expansion survives an update of the facts.
    shown.controller.update(makeDocumentMetadata(file, "more words"));
    EXPECT_TRUE(view.isPathExpanded());
    EXPECT_TRUE(sorvane::test::saveScreenshot(GTK_WIDGET(shown.window.gobj()), "inspector-document-tab.png"));
    // A second activation collapses the row, so the state kept through the update can still be
    // toggled.
    view.pathRow()->activate();
    EXPECT_FALSE(view.isPathExpanded());
}

// No onReveal is set here, so the action goes out to the file manager, played by the fake one.
TEST_F(SavedDocumentTest, RevealItemSendsOneShowItemsCallWithTheFilesURI) {
    sorvane::test::FakeFileManager manager;
    ASSERT_TRUE(manager.owned());
    ShownInspector shown({home.path().string(), "en_US", "UTC"});
    shown.controller.update(makeDocumentMetadata(file, ""));
    ASSERT_TRUE(shown.view().activate_action("inspector.reveal"));
    // The call travels asynchronously, so the main context has to run until the fake has received
    // it.
    ASSERT_TRUE(sorvane::test::pumpUntil(nullptr, [&] { return !manager.calls().empty(); }, 10s, 1ms));
    // A second call, had there been one, was sent before this round trip.
    ASSERT_TRUE(manager.roundTrip());
    // The outer list holds the calls, the inner one the URIs of a single call. The space in the
    // name makes the escaping matter: "Reading list.md" ends the URI as "Reading%20list.md".
    EXPECT_EQ(manager.calls(), (std::vector<std::vector<std::string>>{{Glib::filename_to_uri(file.string())}}));
}

TEST_F(SavedDocumentTest, PropertiesStaysSelectedAcrossUpdatesAndKeepsTheBlocksOrder) {
    ShownInspector shown({home.path().string(), "en_US", "UTC"});
    auto& view = shown.view();
    // The tab is chosen while the document has no frontmatter, so the first update in the loop
    // must fill it without switching away.
    shown.controller.update(makeDocumentMetadata(file, "# Plain"));
    click(view.propertiesTabButton());
    EXPECT_EQ(view.tab(), InspectorView::Tab::properties);
    // The second text changes only the body, the third also the value of zeta. The selected tab
    // has to hold through both kinds of update.
    for (const char* text : {"---\nzeta: last letter\nalpha: first\ntags: [a, b]\n---\nOne",
                             "---\nzeta: last letter\nalpha: first\ntags: [a, b]\n---\nOne two",
                             "---\nzeta: changed\nalpha: first\ntags: [a, b]\n---\nOne two three"}) {
        shown.controller.update(makeDocumentMetadata(file, text));
        EXPECT_EQ(view.tab(), InspectorView::Tab::properties);
    }
    EXPECT_EQ(view.valueOf("zeta"), "changed");
    EXPECT_EQ(view.valueOf("alpha"), "first");
    // A list value is shown joined by commas, without its brackets.
    EXPECT_EQ(view.valueOf("tags"), "a, b");
    const auto& properties = shown.controller.metadata().frontmatter;
    ASSERT_EQ(properties.size(), 3u);
    // The keys are deliberately out of alphabetical order: sorting would put alpha first, while
    // the block has zeta first and tags last.
    EXPECT_EQ(properties[0].key, "zeta");
    EXPECT_EQ(properties[2].key, "tags");
    EXPECT_TRUE(sorvane::test::saveScreenshot(GTK_WIDGET(shown.window.gobj()), "inspector-properties-tab.png"));
    click(view.documentTabButton());
    // Only "One two three" is counted; the words of the frontmatter block are left out.
    EXPECT_EQ(view.valueOf("Words"), "3");
}

// The metadata is filled in by hand, so a five-digit count needs no text of that length.
TEST(InspectorView, GermanLocaleGroupsThousandsWithAPoint) {
    ShownInspector shown({"/home/nobody", "de_DE.UTF-8", "UTC"});
    DocumentMetadata metadata;
    metadata.fileName = "Untitled";
    metadata.wordCount = 12345;
    shown.controller.update(metadata);
    EXPECT_EQ(shown.view().valueOf("Words"), "12.345");
}

TEST(InspectorView, NoFrontmatterMessageOnThePropertiesTab) {
    ShownInspector shown({"/home/nobody", "en_US", "UTC"});
    shown.controller.update(makeDocumentMetadata(std::nullopt, "Text"));
    shown.view().selectTab(InspectorView::Tab::properties);
    // valueOf gives an empty optional for a key that has no row.
    EXPECT_FALSE(shown.view().valueOf("zeta"));
    EXPECT_TRUE(sorvane::test::saveScreenshot(GTK_WIDGET(shown.window.gobj()), "inspector-no-frontmatter.png"));
}

}  // namespace
}  // namespace sorvane::panels
