/*
 * Runs the workspace's note reader, from the workspace state down to the WebKit page, in a real
 * window. A test writes notes into a temporary library, delivers a snapshot of it to the harness,
 * builds the reader with open() and shows a note with show(), which selects the file, waits for
 * its text and hands it over through update(). The state runs on a loop pumped by hand and the
 * reader on the GTK main loop, so waits go through the fixture's pumpUntil, which turns both.
 * Callbacks record what the reader did: `replaced` counts finished content changes, and
 * `previewed`, `heights` and the launcher keep the rest. Settings that must reach a reader are put
 * in place before open().
 */
#include "workspace/ui/reader/WorkspaceNativeReader.h"
#include "workspace/ui/reader/ReaderPageScripts.h"

#include "BusySharedWorkers.h"
#include "PreviewTestSupport.h"
#include "WorkspaceStateHarness.h"

#include "preview/core/ThemeColorsSetting.h"
#include "preview/webview/MarkdownPageRenderer.h"
#include "preview/webview/PreviewSizeLimit.h"
#include "render/settings/DocumentFontSetting.h"
#include "render/settings/ReaderLayoutSetting.h"
#include "render/settings/SharedDefaults.h"
#include "render/settings/TextAlignmentSetting.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace sorvane::workspace::ui {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::WorkspaceStateHarness;

// Stands in for the desktop's default applications.
class RecordingLauncher final : public preview::interaction::DesktopLauncher {
public:
    std::optional<std::string> applicationNameForURI(const std::string&) override { return "Browser"; }
    std::optional<std::string> applicationNameForFile(const std::filesystem::path&) override { return "Viewer"; }
    void openURI(const std::string& uri) override { openedURIs.push_back(uri); }
    // Files go into the same list as addresses, as plain paths, so a comparison with a link's href
    // also shows that the link was not opened as a file.
    void openFile(const std::filesystem::path& file) override { openedURIs.push_back(file.string()); }
    std::vector<std::string> openedURIs;
};

// The workspace state on its hand-pumped loop beside a reader on the real
// main loop, in a window.
class WorkspaceNativeReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        preview::test::initialiseGtk();
        Gtk::init_gtkmm_internals();
    }
    // The files are on disk before the library is opened and the snapshot names them, since the
    // state reads a note's text from disk once it is selected. a.md carries one ordinary link with
    // a fragment and one wiki link, which the link tests look up by their href.
    void SetUp() override
    {
        fs::create_directories(root / "sub");
        std::ofstream(root / "a.md") << "# A\n\nSee [the other](sub/b.md#part-two) and [[c]].\n";
        std::ofstream(root / "sub" / "b.md") << "# B\n\n## Part two\n";
        std::ofstream(root / "c.md") << "# C\n";
        harness.start();
        harness.openLibrary(root);
        harness.deliver(test::snapshotOf(root, {"a.md", "sub/b.md", "c.md"}));
        defaults = platform::makeInMemoryDefaults();
    }
    // The reader is dismantled while its window and web view still exist, and only then are the
    // window and the last reference dropped. The closing wait lets the state's tasks run out
    // before the fixture's members, the temporary folder among them, are destroyed.
    void TearDown() override
    {
        if (reader) reader->dismantle();
        if (window) gtk_window_destroy(GTK_WINDOW(window));
        reader.reset();
        // The outer optional says whether a test redirected the variable at all, the inner one
        // whether it had a value before. A variable that was unset has to be unset again, because
        // an empty value is not the same to a later reader of the environment.
        if (savedConfigHome) {
            if (*savedConfigHome) ::setenv("XDG_CONFIG_HOME", (*savedConfigHome)->c_str(), 1);
            else ::unsetenv("XDG_CONFIG_HOME");
        }
        ASSERT_TRUE(pumpUntil([&] { return !harness.state->hasRunningTask(); }));
    }
    // The settings shared with the renderer, kept in this test's folder
    // until the test ends; before open(), which follows them.
    std::shared_ptr<platform::UserDefaults> useSharedSuiteInTestFolder()
    {
        // The value is copied into a string at once, since setenv may invalidate the pointer that
        // getenv returned.
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        savedConfigHome = previous ? std::optional<std::string>(previous) : std::nullopt;
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        return preview::sharedDefaultsSuite();
    }
    // Builds a new reader in a new window and overwrites the fixture's pointers to the previous
    // ones, so a test that opens more than once takes the old pair down first. Without a workspace
    // the reader is the one for sample text.
    void open(bool withWorkspace)
    {
        preview::MarkdownWebView::Dependencies dependencies;
        dependencies.renderer = preview::markdownPageRenderer();
        dependencies.mainLoop = &preview::test::sharedMainLoop();
        dependencies.standardDefaults = defaults;
        // Theme colours come from the in-memory settings unless a test has pointed `themeDefaults`
        // at the shared suite, which it has to do before open().
        dependencies.themeDefaults = themeDefaults ? themeDefaults : defaults;
        dependencies.warmUp = false;
        // The callback stands in for the note card: it records which file was asked for and
        // returns a plain label to show. The launcher passed at the end takes the links that would
        // otherwise reach the desktop.
        reader = WorkspaceNativeReader::create(
            std::move(dependencies), withWorkspace,
            [this](const std::shared_ptr<WorkspaceState>&, const std::string& fileID, std::function<void()> open) {
                previewed.push_back(fileID);
                openPreviewed = std::move(open);
                return Gtk::make_managed<Gtk::Label>("预览 " + fileID);
            },
            preview::interaction::PreviewLinkHandler::Dependencies{launcher, defaults});
        // The reader has already set this callback for its own use. The old one is captured before
        // the assignment and called afterwards, so that counting does not cut the reader off from
        // the event.
        reader->view().contentDidReplace = [this, chained = reader->view().contentDidReplace] {
            ++replaced;
            if (chained) chained();
        };
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 700, 500);
        gtk_window_set_child(GTK_WINDOW(window), reader->widget());
        gtk_window_present(GTK_WINDOW(window));
    }
    // Both loops turn until `done`.
    bool pumpUntil(const std::function<bool()>& done)
    {
        // The wait turns the GTK loop, and the state's own loop is drained before each look at the
        // condition. With only one of them running, a step that passes from the state to the page
        // or back would never arrive.
        return preview::test::waitUntil([&] {
            harness.main.runUntilIdle();
            return done();
        });
    }
    // Selecting only starts the reading of the file; the text is there once isLoadingDocument is
    // false, and an update before that would hand over the previous note or nothing. The return
    // says nothing about the page, so callers wait for `replaced` or for a scroll position.
    void show(const std::string& id)
    {
        harness.state->selectLibraryFile(harness.file(id), false);
        ASSERT_TRUE(pumpUntil([&] { return !harness.state->isLoadingDocument.get(); }));
        update();
    }
    // Stands in for the host that passes the state's open document to the reader. With no document
    // open the text and the id are empty, and with `withWorkspace` false the same text goes over
    // without its workspace, as sample text does.
    void update(bool withWorkspace = true)
    {
        const auto& document = harness.state->openDocument.get();
        WorkspaceNativeReader::Content content;
        content.markdown = document ? document->markdown : "";
        content.assetBaseURL = root;
        content.workspace = withWorkspace ? harness.state : nullptr;
        content.documentID = document ? document->id : "";
        content.onHeightChange = [this](double height) { heights.push_back(height); };
        reader->update(content);
    }
    json page(const std::string& body) { return preview::test::callAsync(reader->view().webView(), body); }
    // The page as WebKit draws it, saved under test-artifacts.
    bool savePageSnapshot(const std::string& name)
    {
        struct Reply {
            bool done = false;
            GdkTexture* texture = nullptr;
        } reply;
        webkit_web_view_get_snapshot(
            reader->view().webView(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* reply = static_cast<Reply*>(data);
                reply->texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                reply->done = true;
            },
            &reply);
        // A snapshot that timed out and one that failed both give false. `reply` is on this stack
        // frame and is written by the callback while this wait runs.
        if (!pumpUntil([&] { return reply.done; }) || !reply.texture) return false;
        const auto folder = sorvane::test::binaryDirectory() / "test-artifacts";
        fs::create_directories(folder);
        const bool saved = gdk_texture_save_to_png(reply.texture, (folder / name).c_str());
        g_object_unref(reply.texture);
        return saved;
    }

    sorvane::test::TempDir dir{"workspace-native-reader"};
    fs::path root = dir / "lib";
    WorkspaceStateHarness harness;
    // In memory, so that nothing a test stores here outlives it or comes from the user's own
    // settings.
    std::shared_ptr<platform::UserDefaults> defaults;
    // Where the view reads its theme colours; `defaults` when unset.
    std::shared_ptr<platform::UserDefaults> themeDefaults;
    // Filled by useSharedSuiteInTestFolder and read back in TearDown.
    std::optional<std::optional<std::string>> savedConfigHome;
    std::shared_ptr<WorkspaceNativeReader> reader;
    GtkWidget* window = nullptr;
    // Content changes the view has reported since the fixture began, or since a test set this back
    // to 0. Tests compare it with exact values to tell one render from two.
    int replaced = 0;
    std::vector<double> heights;
    std::vector<std::string> previewed;
    std::function<void()> openPreviewed;
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
};

// Equal content leaves the page alone, while selecting the same file again counts as a new request
// even though its text has not changed.
TEST_F(WorkspaceNativeReaderTest, ItRendersAgainOnlyForANewRequest)
{
    open(true);
    preview::test::LoadCounter loads(reader->view().webView());
    show("a.md");
    ASSERT_TRUE(pumpUntil([&] { return replaced == 1; }));
    update();
    update();
    // A render that should not happen gives no event to wait for, so the loop turns for a fixed
    // time in which a second one could show up.
    preview::test::pump(200);
    EXPECT_EQ(replaced, 1) << "equal requests render once";
    ASSERT_TRUE(pumpUntil([&] { return !heights.empty(); }));
    EXPECT_GE(*std::min_element(heights.begin(), heights.end()), WorkspaceNativeReader::kMinimumHeight);

    show("a.md");  // the same document again: a new reading session
    ASSERT_TRUE(pumpUntil([&] { return replaced == 2; }));
    EXPECT_EQ(page("return getComputedStyle(document.querySelector('article.markdown-body')).maxWidth;"), "none")
        << "the host's layout frames the text";
    EXPECT_EQ(page("return document.querySelector('a[href^=\"md-asset:///__quarlo-note/\"]') !== null;"), true)
        << "wiki links point at notes";
    ASSERT_TRUE(savePageSnapshot("workspace-native-reader.png"));
}

// The page takes a note in place already standing at the note's remembered
// place: it never reports where the note before left it, clamped into the
// shorter note, on the way there.
TEST_F(WorkspaceNativeReaderTest, ANoteTakenInPlaceIsFirstReportedAtItsRememberedPlace)
{
    std::string tall = "# Tall\n\n";
    std::string shorter = "# Shorter\n\n";
    for (int i = 0; i < 600; ++i) tall += "Paragraph " + std::to_string(i) + " of the tall note.\n\n";
    for (int i = 0; i < 120; ++i) shorter += "Paragraph " + std::to_string(i) + " of the shorter note.\n\n";
    std::ofstream(root / "tall.md") << tall;
    std::ofstream(root / "shorter.md") << shorter;
    harness.deliver(test::snapshotOf(root, {"a.md", "sub/b.md", "c.md", "tall.md", "shorter.md"}));
    const std::string library = *harness.state->currentLibraryRootPath();
    // The position is stored as an offset out of a maximum: 800 of 1000 stands for 0.8 of whatever
    // scroll range the note has once it is laid out, and 100 of 1000 for 0.1.
    for (const auto& [id, share] : {std::pair{"tall.md", 0.8}, {"shorter.md", 0.1}}) {
        harness.state->selectLibraryFile(harness.file(id), false);
        harness.state->recordReadingPosition(id, library, share * 1000, 1000);
    }
    open(true);
    std::vector<double> reports;
    // Each scroll report is kept in order, because the test is about the first one and not only
    // about where the page ends up.
    reader->view().scrollDidChange = [this, &reports, chained = reader->view().scrollDidChange] {
        reports.push_back(reader->scrolling().currentScrollMetrics().offset);
        if (chained) chained();
    };
    // The scroll range is the document's height less the visible height: a page of 10500 in a view
    // of 500 has a range of 10000, and a share of 0.1 stands at 1000. A range of zero means the
    // page is not laid out yet, and a place still pending means the reader has not finished moving
    // there.
    const auto standsAt = [&](double share) {
        return pumpUntil([&] {
            const auto metrics = reader->scrolling().currentScrollMetrics();
            const double maximum = metrics.documentHeight - metrics.visibleHeight;
            return !harness.state->pendingReadingPosition.get() && maximum > 0 && !reports.empty() &&
                   std::abs(metrics.offset - share * maximum) < 2;
        });
    };
    show("tall.md");
    ASSERT_TRUE(standsAt(0.8));

    // Cleared right before the next note is handed over, so that front() is the first place
    // reported after the switch. A page that had kept the tall note's offset would report the
    // shorter note's far end first, near 1.0 of its range instead of 0.1.
    reports.clear();
    show("shorter.md");
    ASSERT_TRUE(standsAt(0.1));
    const auto metrics = reader->scrolling().currentScrollMetrics();
    ASSERT_FALSE(reports.empty());
    EXPECT_NEAR(reports.front(), 0.1 * (metrics.documentHeight - metrics.visibleHeight), 2)
        << "the first place the page reported for the shorter note";
}

// Follows one link through both of its uses. Resting on it asks for a card and leaves the
// selection alone; clicking it selects the target, leaves the fragment pending and closes the
// card.
TEST_F(WorkspaceNativeReaderTest, AClickOnALocalLinkOpensItInTheWorkspace)
{
    open(true);
    show("a.md");
    ASSERT_TRUE(pumpUntil([&] { return replaced == 1; }));
    page("document.querySelector('a[href=\"sub/b.md#part-two\"]').dispatchEvent("
         "new MouseEvent('mouseover', {bubbles: true})); return true;");
    ASSERT_TRUE(pumpUntil([&] { return !previewed.empty(); }));
    EXPECT_EQ(previewed.front(), "sub/b.md");
    ASSERT_NE(reader->linkPreview(), nullptr);
    EXPECT_EQ(harness.state->selectedID.get(), "a.md") << "a preview opens nothing";

    page("document.querySelector('a[href=\"sub/b.md#part-two\"]').click(); return true;");
    ASSERT_TRUE(pumpUntil([&] { return harness.state->selectedID.get() == "sub/b.md"; }));
    EXPECT_EQ(harness.state->pendingLinkFragment.get(), "part-two");
    EXPECT_EQ(reader->linkPreview(), nullptr) << "opening closes the preview";
    // The page itself has not gone anywhere: the click was turned into a selection in the state,
    // and the web view still stands at the address it was loaded with.
    EXPECT_NE(page("return location.href;").get<std::string>().find("md-asset"), std::string::npos);

    // The click selected the note directly, without show(), so the test does what a host would: it
    // waits for the text and passes it on. The fragment stays pending until then, because the
    // heading it names is in the new note.
    ASSERT_TRUE(pumpUntil([&] { return !harness.state->isLoadingDocument.get(); }));
    update();
    ASSERT_TRUE(pumpUntil([&] { return !harness.state->pendingLinkFragment.get(); }))
        << "the heading is revealed once the page has settled";
}

TEST_F(WorkspaceNativeReaderTest, ALinkLeftBeforeItsPreviewArrivesOpensNoPopover)
{
    open(true);
    show("a.md");
    ASSERT_TRUE(pumpUntil([&] { return replaced == 1; }));
    // The page script's own message, posted from its world as its delay
    // would post it, after the pointer rested on the link and left it.
    auto postPreview = [&](const std::string& href) {
        // Posts the message directly instead of waiting for the script's delay, which creates the
        // order the test needs: a preview message that arrives after the pointer has left. The
        // entries of the argument object become variables of the script, so `href` is used there
        // by name.
        bool answered = false;
        callLinkScript(reader->view().webView(),
                       "window.webkit.messageHandlers.workspaceLink.postMessage("
                       "{action: 'preview', href, x: 10, y: 10, width: 40, height: 16}); return true;",
                       {{"href", href}}, nullptr, [&](ReaderScriptAnswer answer) {
                           EXPECT_EQ(answer, json(true));
                           answered = true;
                       });
        ASSERT_TRUE(pumpUntil([&] { return answered; }));
    };
    page("const a = document.querySelector('a[href=\"sub/b.md#part-two\"]');"
         "a.dispatchEvent(new MouseEvent('mouseover', {bubbles: true}));"
         "a.dispatchEvent(new MouseEvent('mouseout', {bubbles: true})); return true;");
    postPreview("sub/b.md#part-two");
    // A second link, still rested on, answers after the first: once its card
    // shows, the first message has been handled.
    const auto wiki = page("const a = document.querySelector('a[href^=\"md-asset:///__quarlo-note/\"]');"
                           "a.dispatchEvent(new MouseEvent('mouseover', {bubbles: true}));"
                           "return a.getAttribute('href');");
    ASSERT_TRUE(wiki.is_string());
    postPreview(wiki.get<std::string>());
    ASSERT_TRUE(pumpUntil([&] { return !previewed.empty(); }));
    EXPECT_EQ(previewed.front(), "c.md");
    EXPECT_EQ(std::count(previewed.begin(), previewed.end(), "sub/b.md"), 0) << "the left link got no card";
    EXPECT_NE(reader->linkPreview(), nullptr);
}

// A link that leads out of the library goes to the desktop; the reader keeps
// showing its note, in the library's reader and in the sample's alike.
TEST_F(WorkspaceNativeReaderTest, ALinkOutOfTheLibraryLeavesTheReaderOnItsNote)
{
    struct Case {
        const char* name;
        std::string href;
        bool withWorkspace;
    };
    const Case cases[] = {
        {"a web link", "https://example.invalid/away", true},
        {"a mail link", "mailto:someone@example.invalid", true},
        {"a web link in sample text", "https://example.invalid/sample", false},
    };
    // Each case writes a.md anew and starts a fresh reader, so the one before is dismantled and
    // its window destroyed first. In the first round both pointers are still null. The counter and
    // the launcher's list are reset, as the waits below look for the first render and the first
    // opened address.
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        std::ofstream(root / "a.md") << "# A\n\nGo [out](" << item.href << ") now.\n";
        if (reader) reader->dismantle();
        if (window) gtk_window_destroy(GTK_WINDOW(window));
        replaced = 0;
        launcher->openedURIs.clear();
        open(item.withWorkspace);
        harness.state->selectLibraryFile(harness.file("a.md"), false);
        ASSERT_TRUE(pumpUntil([&] { return !harness.state->isLoadingDocument.get(); }));
        // Not through show(), which passes the workspace along in each case; the sample case has
        // to leave it out.
        update(item.withWorkspace);
        ASSERT_TRUE(pumpUntil([&] { return replaced == 1; }));
        // Taken before the click and compared after it. The heading and the selected id are
        // checked too, so a page replaced under the same address would be noticed.
        const auto address = page("return location.href;");

        page("document.querySelector('article a').click(); return true;");
        ASSERT_TRUE(pumpUntil([&] { return !launcher->openedURIs.empty(); }));
        EXPECT_EQ(launcher->openedURIs, std::vector<std::string>{item.href});
        EXPECT_EQ(page("return location.href;"), address);
        EXPECT_EQ(page("return document.querySelector('article h1').textContent;"), "A");
        EXPECT_EQ(harness.state->selectedID.get(), "a.md");
    }
}

// A link to a heading of the page itself scrolls the reader there; the page
// stays where it was loaded and no link fragment is left pending.
TEST_F(WorkspaceNativeReaderTest, ALinkToAHeadingOfThePageScrollsTheReader)
{
    std::string text = "# Long\n\nJump [to the end](#the-end).\n\n";
    for (int i = 0; i < 300; ++i) text += "Paragraph " + std::to_string(i) + ".\n\n";
    text += "## The end\n\nDone.\n";
    std::ofstream(root / "long.md") << text;
    harness.deliver(test::snapshotOf(root, {"a.md", "sub/b.md", "c.md", "long.md"}));
    open(true);
    show("long.md");
    ASSERT_TRUE(pumpUntil([&] { return replaced == 1; }));
    const auto address = page("return location.href;");
    page("document.querySelector('a[href=\"#the-end\"]').click(); return true;");
    // Three hundred paragraphs put the heading far below the first screen, so an offset above 1000
    // can come only from the jump. The unchanged address below shows that the reader scrolled the
    // page itself and no "#the-end" was added to it.
    ASSERT_TRUE(pumpUntil([&] { return reader->scrolling().currentScrollMetrics().offset > 1000; }));
    EXPECT_EQ(page("return location.href;"), address);
    EXPECT_FALSE(harness.state->pendingLinkFragment.get());
    EXPECT_EQ(harness.state->selectedID.get(), "long.md");
}

// A note may show a picture from anywhere in its library, not only from its
// own folder; nothing outside the library.
TEST_F(WorkspaceNativeReaderTest, APictureElsewhereInTheLibraryShows)
{
    fs::create_directories(root / "pictures");
    // A picture 4 pixels wide and 3 high, saved once inside the library and once beside it. The
    // width is what the page is asked for later.
    GdkPixbuf* pixel = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 3);
    gdk_pixbuf_fill(pixel, 0x3a7bd5ff);
    ASSERT_TRUE(gdk_pixbuf_save(pixel, (root / "pictures" / "p.png").c_str(), "png", nullptr, nullptr));
    ASSERT_TRUE(gdk_pixbuf_save(pixel, (dir / "outside.png").c_str(), "png", nullptr, nullptr));
    g_object_unref(pixel);
    // Seen from lib/sub, the first path leads to lib/pictures/p.png and the second climbs out of
    // the library to outside.png in the folder above it.
    std::ofstream(root / "sub" / "b.md") << "# B\n\n![in](../pictures/p.png)\n\n![out](../../outside.png)\n";
    open(true);
    harness.state->selectLibraryFile(harness.file("sub/b.md"), false);
    ASSERT_TRUE(pumpUntil([&] { return !harness.state->isLoadingDocument.get(); }));
    WorkspaceNativeReader::Content content;
    content.markdown = harness.state->openDocument.get()->markdown;
    // The note's own folder, and not the library root that update() passes: the relative paths are
    // resolved from here, while the workspace tells how far up they may lead.
    content.assetBaseURL = root / "sub";
    content.workspace = harness.state;
    content.documentID = "sub/b.md";
    reader->update(content);
    ASSERT_TRUE(pumpUntil([&] { return replaced == 1; }));
    // Returns the picture's natural width, waiting for it if it is still loading. The other
    // outcomes stay apart: -2 means there is no such image element, -1 an error that came during
    // the wait, and 0 an image that had already finished without any picture data.
    const auto width = [&](const std::string& alt) {
        return page("const i = document.querySelector('article img[alt=\"" + alt +
                    "\"]'); if (!i) return -2; if (i.complete) return i.naturalWidth;"
                    "return new Promise(done => { i.onload = () => done(i.naturalWidth); i.onerror = () => done(-1); });");
    };
    EXPECT_EQ(width("in"), 4);
    EXPECT_EQ(width("out"), 0);
}

// The render rewrites wiki links only for a text shown with its workspace,
// whichever the reader showed before.
TEST_F(WorkspaceNativeReaderTest, OnlyATextWithItsWorkspaceGetsNoteLinks)
{
    open(true);
    const auto hasNoteLink = [&] {
        return page("return document.querySelector('a[href^=\"md-asset:///__quarlo-note/\"]') !== null;");
    };
    show("a.md");
    ASSERT_TRUE(pumpUntil([&] { return replaced == 1; }));
    EXPECT_EQ(hasNoteLink(), true);
    update(false);
    ASSERT_TRUE(pumpUntil([&] { return replaced == 2; }));
    EXPECT_EQ(hasNoteLink(), false);
    EXPECT_EQ(page("return document.querySelector('article.markdown-body').textContent.includes('[[c]]');"), true)
        << "the wiki link as typed";
    update(true);
    ASSERT_TRUE(pumpUntil([&] { return replaced == 3; }));
    EXPECT_EQ(hasNoteLink(), true);
}

// The note the user opened is read, rewritten and rendered while long
// background work holds every shared worker (a big library being indexed
// for the first time): a short note, and one past the view's limit whose
// wiki links are rewritten before the render.
TEST_F(WorkspaceNativeReaderTest, TheOpenedNoteRendersWhileBackgroundWorkHoldsEverySharedWorker)
{
    // Repeats a line with two wiki links until the text is longer than the view's limit, so the
    // rewriting has real work to do on it.
    std::string huge;
    while (huge.size() <= preview::kPreviewSizeLimit) huge += "See [[c]] and [[a]] again.\n\n";
    std::ofstream(root / "huge.md") << huge;
    harness.deliver(test::snapshotOf(root, {"a.md", "sub/b.md", "c.md", "huge.md"}));
    // The state's own work on the new snapshot ends before the workers are taken. Otherwise it
    // could be caught behind them and hold up the test for a reason of its own.
    ASSERT_TRUE(pumpUntil([&] { return !harness.state->hasRunningTask(); }));
    open(true);

    test::BusySharedWorkers busy;
    ASSERT_TRUE(busy.allTaken());
    int rendered = 0;
    for (const char* id : {"a.md", "huge.md", "c.md"}) {
        SCOPED_TRACE(id);
        show(id);
        // An expectation and not an assertion, so that a note which fails to render does not end
        // the test before the workers are released. Taking over the count afterwards keeps one
        // failure from spoiling the notes that follow.
        EXPECT_TRUE(pumpUntil([&] { return replaced == rendered + 1; }));
        rendered = replaced;
    }
    // What waited behind the held threads has run before the harness goes.
    ASSERT_TRUE(busy.releaseAndWaitForIdle());
    ASSERT_TRUE(pumpUntil([&] { return !harness.state->hasRunningTask(); }));
    ASSERT_TRUE(busy.releaseAndWaitForIdle());
}

// A long note shows its first screens before the rest: a passage near its
// end, opened from the reading notebook, is scrolled to once the rest is
// there, and neither the reveal nor the highlights call it changed.
TEST_F(WorkspaceNativeReaderTest, AnAnnotationNearTheEndOfALongNoteIsRevealed)
{
    std::string text = "# Long\n\n";
    for (int i = 0; i < 3000; ++i) text += "Paragraph " + std::to_string(i) + " of the long note.\n\n";
    std::ofstream(root / "long.md") << text;
    harness.deliver(test::snapshotOf(root, {"a.md", "sub/b.md", "c.md", "long.md"}));
    // The anchor is found by its quote and suffix. The quote is 17 characters long, as the offsets
    // 0 to 17 say, but they are not its place in the note, which lies thousands of paragraphs
    // further down.
    TextAnchor anchor{.quote = "Paragraph 2970 of", .prefix = "", .suffix = " the long", .start = 0, .end = 17};
    const auto annotation = ReadingAnnotation::make("long.md", anchor, "", 1);
    // The memory is copied, extended and set as a whole, so the state sees one change that already
    // contains the annotation.
    ReadingMemory memory = harness.state->readingMemory.get();
    memory.annotations.push_back(annotation);
    harness.state->readingMemory.set(memory);
    open(true);
    bool reportedMissing = false;
    // The flag stays set once the id has turned up among the unresolved ones, even if it is
    // removed later. Looking only at the end would miss a passage marked as changed while the rest
    // of the note was still on its way.
    auto watch = harness.state->unresolvedAnnotations.changed().connect(
        [&] { reportedMissing = reportedMissing || harness.state->unresolvedAnnotations.get().contains(annotation.id); });
    harness.state->openAnnotation(annotation);
    ASSERT_TRUE(pumpUntil([&] { return !harness.state->isLoadingDocument.get(); }));
    update();
    // A notice ends the wait as well as a scroll does: it is how a passage that was not found
    // shows itself, and the check that follows then fails at once instead of after the full wait.
    ASSERT_TRUE(pumpUntil([&] {
        return !harness.state->pendingAnnotation &&
               (harness.state->notice.get() || reader->scrolling().currentScrollMetrics().offset > 0);
    }));
    EXPECT_EQ(harness.state->notice.get(), std::nullopt);
    // The passage lies just below the top of the view.
    const auto metrics = reader->scrolling().currentScrollMetrics();
    const json top = page("const p = [...document.querySelectorAll('article p')].find(e => e.textContent.startsWith('Paragraph 2970 '));"
                          " return p ? p.getBoundingClientRect().top + window.scrollY : null;");
    ASSERT_TRUE(top.is_number());
    // The page measures in CSS pixels and the reader's offset includes the zoom, so the
    // paragraph's position is multiplied first: 1000 pixels down at a zoom of 1.25 is 1250 in the
    // reader's measure. What remains after taking off the offset is the gap kept above a revealed
    // passage.
    EXPECT_NEAR(top.get<double>() * reader->view().pageZoom() - metrics.offset, WorkspaceReadingBridge::kRevealInset, 4);
    EXPECT_FALSE(reportedMissing) << "the passage was never marked as changed";
    // The callback refers to a local of this test, while the state it listens to belongs to the
    // fixture and lives longer.
    watch.disconnect();
    ASSERT_TRUE(savePageSnapshot("workspace-reader-revealed-annotation.png"));
}

TEST_F(WorkspaceNativeReaderTest, SampleTextGetsNeitherBridge)
{
    open(false);
    harness.state->selectLibraryFile(harness.file("a.md"), false);
    ASSERT_TRUE(pumpUntil([&] { return !harness.state->isLoadingDocument.get(); }));
    update(false);
    ASSERT_TRUE(pumpUntil([&] { return replaced == 1; }));
    EXPECT_EQ(page("return document.querySelector('a[href^=\"md-asset:///__quarlo-note/\"]') === null;"), true)
        << "wiki links stay as typed";
    bool answered = false;
    json reading;
    callReadingScript(reader->view().webView(), "return typeof window.__quarloReading;", json::object(), nullptr,
                      [&](ReaderScriptAnswer answer) {
                          // A call that failed is stored as "failed", which keeps it apart from
                          // the answer "undefined" that the test looks for.
                          reading = answer.value_or(json("failed"));
                          answered = true;
                      });
    ASSERT_TRUE(pumpUntil([&] { return answered; }));
    EXPECT_EQ(reading, "undefined");
    // No reading session was begun either, so the state has nothing under which it could store a
    // position for the sample.
    EXPECT_FALSE(harness.state->readerSessionID);
}

// A note read for the first time starts at its top, whether the page takes
// it in place or loads afresh for it, and that top is what is remembered
// for it: never the place where the note before it was left.
TEST_F(WorkspaceNativeReaderTest, ANoteReadForTheFirstTimeStartsAndIsRememberedAtItsTop)
{
    // Both notes have 600 lines, many screens high. A place carried over from the tall note would
    // therefore fit into them and not be hidden by clamping to a short page.
    const auto longNote = [](std::string text, const std::string& line) {
        for (int i = 0; i < 600; ++i) text += line + " " + std::to_string(i) + ".\n\n";
        return text;
    };
    struct Case {
        const char* name;
        const char* id;
        std::string text;
        bool loadsAfresh;
    };
    const Case cases[] = {
        {"taken in place", "plain.md", longNote("# Plain\n\n", "A line of the plain note"), false},
        // Formulas and a diagram need renderers the page before lacks.
        {"on a page loaded afresh", "formulas.md",
         longNote("# Formulas\n\nInline $x^2$ and\n\n$$\\sum_i x_i$$\n\n```mermaid\ngraph TD; A-->B;\n```\n\n",
                  "A line of the formula note"),
         true},
    };
    std::ofstream(root / "tall.md") << longNote("# Tall\n\n", "A paragraph of the tall note");
    std::vector<std::string> ids = {"a.md", "sub/b.md", "c.md", "tall.md"};
    for (const auto& item : cases) {
        std::ofstream(root / item.id) << item.text;
        ids.push_back(item.id);
    }
    harness.deliver(test::snapshotOf(root, ids));
    const std::string library = *harness.state->currentLibraryRootPath();
    harness.state->selectLibraryFile(harness.file("tall.md"), false);
    // The tall note is left at 0.8 of its range, so each case begins with the page far from its
    // top; only then does a start at 0 say something.
    harness.state->recordReadingPosition("tall.md", library, 800, 1000);
    open(true);
    // Returns a copy, or nothing while the note has no stored position. A stored offset of 0 and
    // no entry at all are different answers here, and the wait below depends on telling them
    // apart.
    const auto stored = [&](const std::string& id) -> std::optional<ReadingPosition> {
        const auto& positions = harness.state->readingMemory.get().positions;
        const auto found = positions.find(id);
        return found == positions.end() ? std::nullopt : std::optional(found->second);
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        show("tall.md");
        ASSERT_TRUE(pumpUntil([&] {
            const auto metrics = reader->scrolling().currentScrollMetrics();
            const double maximum = metrics.documentHeight - metrics.visibleHeight;
            return !harness.state->pendingReadingPosition.get() && maximum > 0 && metrics.offset > 0.7 * maximum;
        })) << "the tall note stands at its remembered place; it shows "
            << (reader->renderRequest() ? reader->renderRequest()->documentID : std::string("nothing")) << " at " << reader->scrolling().currentScrollMetrics().offset
            << " of " << reader->scrolling().currentScrollMetrics().documentHeight << ", a place "
            << (harness.state->pendingReadingPosition.get() ? "still pending" : "no longer pending")
            << ", the page " << (reader->view().isPageReady() ? "ready" : "loading");

        // Made after the tall note has settled, so it counts only loads that the next note causes.
        // This is how the test knows which of the two ways the page took.
        preview::test::LoadCounter loads(reader->view().webView());
        show(item.id);
        // The reader takes a place once the note has rendered and settled.
        ASSERT_TRUE(pumpUntil([&] {
            // The state holds this callback only while a reader has given it one, so it is checked
            // before the call. It is asked again each round, because it stores nothing until the
            // note has settled.
            if (harness.state->captureReadingPosition) harness.state->captureReadingPosition();
            return stored(item.id).has_value();
        }));
        EXPECT_EQ(loads.started() > 0, item.loadsAfresh);
        EXPECT_EQ(page("return window.scrollY;"), 0) << "the page shows the note's top";
        EXPECT_EQ(reader->scrolling().currentScrollMetrics().offset, 0) << "as the reader knows it";
        ASSERT_TRUE(savePageSnapshot(std::string("workspace-native-reader-first-read-") + item.id + ".png"));
        // Moving on makes the reader store the place it leaves. The position is checked after that
        // as well, so the second store must not change the top; the maximum above 1000 shows that
        // it was measured on the laid-out note and not on an empty page.
        show("a.md");
        EXPECT_EQ(stored(item.id)->offset, 0);
        EXPECT_GT(stored(item.id)->maximum, 1000);
    }
}


// A key pressed in the window the moment a note has loaded, before the page
// was brought to the note's remembered place, and the user moving on: the
// top the page stood at is not remembered in that place's stead.
TEST_F(WorkspaceNativeReaderTest, MovingOnBeforeTheRememberedPlaceShowedKeepsIt)
{
    std::string text = "# Formulas\n\nInline $x^2$.\n\n";
    for (int i = 0; i < 600; ++i) text += "A line of the formula note " + std::to_string(i) + ".\n\n";
    std::ofstream(root / "formulas.md") << text;
    harness.deliver(test::snapshotOf(root, {"a.md", "sub/b.md", "c.md", "formulas.md"}));
    const ReadingPosition remembered{400, 1000};
    harness.state->recordReadingPosition("formulas.md", *harness.state->currentLibraryRootPath(), remembered.offset,
                                         remembered.maximum);
    open(true);
    bool movedOn = false;
    // The reader's own handler runs first, so the move happens at the earliest moment after the
    // content has arrived. `movedOn` keeps it to one move, and the id check lets the content of
    // other notes pass.
    reader->view().contentDidReplace = [&, chained = reader->view().contentDidReplace] {
        if (chained) chained();
        if (harness.state->selectedID.get() != "formulas.md" || movedOn) return;
        movedOn = true;
        ASSERT_TRUE(harness.state->readerSessionID);
        // What the window's key monitor does for a key press, then the
        // list's move to the next note.
        reader->reading().cancelRestoration();
        harness.state->selectLibraryFile(harness.file("a.md"), false);
    };
    show("formulas.md");
    ASSERT_TRUE(pumpUntil([&] { return movedOn; }));
    EXPECT_EQ(harness.state->readingMemory.get().positions.at("formulas.md"), remembered);
}

// A reading layout changed in the settings reaches the note open in the
// reader at once, as it reaches the document windows: the page's style
// changes in place, without a new render or load, and the paragraph the
// reader was at stays at the top of the view.
TEST_F(WorkspaceNativeReaderTest, AChangedReadingLayoutReachesTheOpenNoteInPlace)
{
    // The shared suite is moved into the test's folder before open(), because the reader starts
    // following it when it is made.
    const auto suite = useSharedSuiteInTestFolder();
    ASSERT_TRUE(suite);

    struct LayoutCase {
        const char* name;
        int paragraph;  // at the top of the view when the layout changes
        std::function<void(preview::ReaderLayoutSetting&)> change;
        const char* property;  // of the paragraph's computed style
    };
    // The changes add up, since one layout object runs through all the cases: only the first turns
    // customising on, and the later ones build on that. Each names the computed style that must
    // differ afterwards, and a paragraph far from the one before, so the scroll always moves the
    // page.
    const LayoutCase cases[] = {
        {"line-spacing", 40, [](auto& l) { l.isCustomized = true, l.lineSpacing = 2.0; }, "lineHeight"},
        {"letter-spacing", 70, [](auto& l) { l.characterSpacingPercent = 10; }, "letterSpacing"},
        {"bold", 25, [](auto& l) { l.boldText = true; }, "fontWeight"},
        {"word-spacing", 55, [](auto& l) { l.wordSpacingPercent = -10; }, "wordSpacing"},
    };
    std::string note = "# Layout\n\n";
    for (int i = 0; i < 120; ++i) {
        note += "Paragraph " + std::to_string(i) + ":";
        for (int w = 0; w < 30; ++w) note += " word" + std::to_string(w);
        note += "\n\n";
    }
    std::ofstream(root / "layout.md") << note;
    harness.deliver(test::snapshotOf(root, {"a.md", "sub/b.md", "c.md", "layout.md"}));
    open(true);
    int scrolls = 0;
    reader->view().scrollDidChange = [&, chained = reader->view().scrollDidChange] {
        ++scrolls;
        if (chained) chained();
    };
    show("layout.md");
    ASSERT_TRUE(pumpUntil([&] { return replaced == 1 && reader->view().isPageReady(); }));
    preview::test::LoadCounter loads(reader->view().webView());

    preview::ReaderLayoutSetting layout = preview::loadReaderLayout(suite.get());
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string paragraph = "document.querySelectorAll('article p')[" + std::to_string(c.paragraph) + "]";
        const std::string style = "getComputedStyle(" + paragraph + ")." + c.property;
        // The reader scrolls there, as with the wheel.
        reader->reading().cancelRestoration();
        // The count is taken before the scroll, and the wait for a higher one shows that the
        // reader has heard of the new place. Changing the layout earlier would leave it holding on
        // to the old paragraph.
        const int before = scrolls;
        page("window.scrollTo({ top: " + paragraph + ".getBoundingClientRect().top + window.scrollY, "
             "behavior: 'instant' }); return null;");
        ASSERT_TRUE(pumpUntil([&] { return scrolls > before; }));
        const json was = page("return " + style + ";");

        c.change(layout);
        layout.save(suite.get());
        // The change reaches the page on its own through the settings, without a call from the
        // test, so the style is asked for until it differs from the value read before the save.
        ASSERT_TRUE(pumpUntil([&] { return page("return " + style + ";") != was; }))
            << c.property << " stayed " << was;
        // Two animation frames let the new layout and the scroll correction take effect before
        // measuring. The paragraph counts as still at the top when it is less than one line away:
        // with a line height of 32 pixels, up to 32 above or below.
        const json at = page("await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));"
                             "const p = " + paragraph + ";"
                             "return [p.getBoundingClientRect().top, parseFloat(getComputedStyle(p).lineHeight)];");
        EXPECT_LT(std::abs(at[0].get<double>()), at[1].get<double>())
            << "paragraph " << c.paragraph << " stands " << at[0] << " px from the top";
        ASSERT_TRUE(savePageSnapshot(std::string("workspace-reader-layout-") + c.name + ".png"));
    }
    EXPECT_EQ(loads.started(), 0) << "the page changed in place";
    EXPECT_EQ(replaced, 1) << "the note was not rendered again";
    EXPECT_EQ(reader->renderRequest()->documentID, "layout.md");

    // The alignment is built into the page: it loads again, at its place.
    const std::string paragraph = "document.querySelectorAll('article p')[60]";
    reader->reading().cancelRestoration();
    const int before = scrolls;
    page("window.scrollTo({ top: " + paragraph + ".getBoundingClientRect().top + window.scrollY, "
         "behavior: 'instant' }); return null;");
    ASSERT_TRUE(pumpUntil([&] { return scrolls > before; }));
    // The reader must have no place left to restore before the alignment changes, so that a
    // pending place seen afterwards belongs to the new load.
    ASSERT_TRUE(pumpUntil([&] { return !harness.state->pendingReadingPosition.get(); }));
    preview::storeTextAlignment(preview::TextAlignmentSetting::justified, suite.get());
    // The cheap conditions come first, and the page is asked only when the second render is in and
    // its place restored. Until then a script could still reach the page that is being replaced.
    ASSERT_TRUE(pumpUntil([&] {
        return replaced == 2 && !harness.state->pendingReadingPosition.get() &&
               page("return getComputedStyle(" + paragraph + ").textAlign;") == "justify";
    }));
    const json at = page("await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));"
                         "const p = " + paragraph + ";"
                         "return [p.getBoundingClientRect().top, parseFloat(getComputedStyle(p).lineHeight)];");
    EXPECT_LT(std::abs(at[0].get<double>()), at[1].get<double>()) << "paragraph 60 stands " << at[0] << " px from the top";
    ASSERT_TRUE(savePageSnapshot("workspace-reader-alignment.png"));
}

// A reading setting chosen while the note is still loading reaches it: the
// page on its way was built with the setting before.
TEST_F(WorkspaceNativeReaderTest, ASettingChosenWhileTheNoteLoadsReachesIt)
{
    struct SettingCase {
        const char* name;
        std::function<void(platform::UserDefaults*)> choose;
        const char* shows;  // of the first paragraph `p`, true once the page shows the setting
        const char* style;  // what the page shows otherwise
    };
    // The line spacing is checked as the ratio of line height to font size, such as 32 to 16
    // pixels for 2.0. It therefore holds with any font, including the one the first case left in
    // the shared settings.
    const SettingCase cases[] = {
        {"font", [](auto* suite) { preview::storeDocumentFont(preview::DocumentFontSetting::georgia, suite); },
         "getComputedStyle(p).fontFamily.startsWith('Georgia')", "getComputedStyle(p).fontFamily"},
        {"line-spacing",
         [](auto* suite) {
             preview::ReaderLayoutSetting layout;
             layout.isCustomized = true;
             layout.lineSpacing = 2.0;
             layout.save(suite);
         },
         "Math.abs(parseFloat(getComputedStyle(p).lineHeight) / parseFloat(getComputedStyle(p).fontSize) - 2) < 0.01",
         "getComputedStyle(p).lineHeight"},
    };
    const auto suite = useSharedSuiteInTestFolder();
    ASSERT_TRUE(suite);
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.name);
        open(true);
        show("a.md");
        // The page is built and handed to WebKit, which has not shown it yet.
        ASSERT_TRUE(pumpUntil([&] { return reader->view().loadedFingerprint().has_value(); }));
        ASSERT_FALSE(reader->view().isPageReady()) << "the page is still loading";
        c.choose(suite.get());

        const std::string p = "const p = document.querySelector('article p');";
        EXPECT_TRUE(pumpUntil([&] { return reader->view().isPageReady() && page(p + "return " + c.shows + ";") == true; }))
            << "the note shows " << page(p + "return " + c.style + ";");
        EXPECT_EQ(reader->renderRequest()->documentID, "a.md");
        ASSERT_TRUE(savePageSnapshot(std::string("workspace-reader-chosen-while-loading-") + c.name + ".png"));

        // The next case needs a reader that has loaded nothing yet, so this one is taken down
        // completely. The window pointer is cleared because TearDown would otherwise destroy the
        // same window again, and selecting c.md makes the next show of a.md a real change of note.
        reader->dismantle();
        gtk_window_destroy(GTK_WINDOW(window));
        window = nullptr;
        reader.reset();
        replaced = 0;
        harness.state->selectLibraryFile(harness.file("c.md"), false);
        ASSERT_TRUE(pumpUntil([&] { return !harness.state->isLoadingDocument.get(); }));
    }
}

// Colours chosen in the settings reach the note open in the reader in
// place, as they reach the document windows' previews, and colours taken
// back leave the page's own.
TEST_F(WorkspaceNativeReaderTest, ChangedThemeColoursReachTheOpenNoteInPlace)
{
    const auto suite = useSharedSuiteInTestFolder();
    ASSERT_TRUE(suite);
    // Set before open(), which hands it to the view as the place to read theme colours from; the
    // in-memory settings would not see what is saved below.
    themeDefaults = suite;
    open(true);
    show("a.md");
    ASSERT_TRUE(pumpUntil([&] { return replaced == 1 && reader->view().isPageReady(); }));
    preview::test::LoadCounter loads(reader->view().webView());
    const std::string text = "return getComputedStyle(document.querySelector('article p')).color;";
    const json own = page(text);

    preview::ThemeColorsSetting colours;
    // Set for each colour scheme, so the result does not depend on whether the desktop is light or
    // dark. #AA2200 is 170, 34 and 0 in decimal, the form in which the page reports it.
    for (const auto scheme : preview::kAllThemeColorSchemes)
        colours.setHex("#AA2200", preview::ThemeColorSlot::textColor, scheme);
    colours.save(suite.get());
    EXPECT_TRUE(pumpUntil([&] { return page(text) == "rgb(170, 34, 0)"; })) << "the text stayed " << page(text);
    page("await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))); return null;");
    ASSERT_TRUE(savePageSnapshot("workspace-reader-theme-colours.png"));

    // Saving a default setting takes the chosen colours back. The page must then return to the
    // colour read at the start, which shows that the override is removed and not replaced by some
    // other value.
    preview::ThemeColorsSetting().save(suite.get());
    EXPECT_TRUE(pumpUntil([&] { return page(text) == own; })) << "the text stayed " << page(text);
    EXPECT_EQ(loads.started(), 0) << "the page changed in place";
    EXPECT_EQ(replaced, 1) << "the note was not rendered again";
}

// A reader who scrolled to a paragraph of a note finds it still at the top
// after the window got narrower or wider and the note flowed anew, and that
// place is the one remembered.
TEST_F(WorkspaceNativeReaderTest, TheParagraphAtTheTopStaysThereWhenTheWindowIsResized)
{
    struct ResizeCase {
        const char* name;
        int paragraph;  // at the top of the view before the resize
        int width;      // of the window after it
    };
    // Each case starts from the width the one before left: 700 to 380, then 380 to 760, then 760
    // to 420. The last one takes a paragraph near the end of 120, where little text is left below
    // it to scroll into.
    const ResizeCase cases[] = {{"narrower", 50, 380}, {"wider", 80, 760}, {"narrower-near-the-end", 112, 420}};
    std::string note = "# Resize\n\n";
    // Thirty words make each paragraph wrap over several lines, so a new width changes the height
    // of all the text above the chosen paragraph. Keeping the old offset would then show a
    // different one.
    for (int i = 0; i < 120; ++i) {
        note += "Paragraph " + std::to_string(i) + ":";
        for (int w = 0; w < 30; ++w) note += " word" + std::to_string(w);
        note += "\n\n";
    }
    std::ofstream(root / "resize.md") << note;
    harness.deliver(test::snapshotOf(root, {"a.md", "sub/b.md", "c.md", "resize.md"}));
    open(true);
    int scrolls = 0;
    reader->view().scrollDidChange = [&, chained = reader->view().scrollDidChange] {
        ++scrolls;
        if (chained) chained();
    };
    show("resize.md");
    ASSERT_TRUE(pumpUntil([&] { return replaced == 1 && reader->view().isPageReady(); }));

    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string paragraph = "document.querySelectorAll('article p')[" + std::to_string(c.paragraph) + "]";
        reader->reading().cancelRestoration();
        int before = scrolls;
        page("window.scrollTo({ top: " + paragraph + ".getBoundingClientRect().top + window.scrollY, "
             "behavior: 'instant' }); return null;");
        ASSERT_TRUE(pumpUntil([&] { return scrolls > before; }));
        const json width = page("return window.innerWidth;");
        gtk_window_set_default_size(GTK_WINDOW(window), c.width, 500);
        // The new size reaches the page some time after the request, so the page's own width is
        // watched. Measuring earlier would find the old layout, in which the paragraph is at the
        // top anyway.
        ASSERT_TRUE(pumpUntil([&] { return page("return window.innerWidth;") != width; }));
        const json at = page("await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));"
                             "const p = " + paragraph + ";"
                             "return [p.getBoundingClientRect().top, parseFloat(getComputedStyle(p).lineHeight), "
                             "window.scrollY];");
        EXPECT_LT(std::abs(at[0].get<double>()), at[1].get<double>())
            << "paragraph " << c.paragraph << " stands " << at[0] << " px from the top";
        // The page's report of its scroll position comes later than the scroll itself. The
        // reader's offset is therefore waited for, and has to come within one pixel of what the
        // page measured.
        EXPECT_TRUE(pumpUntil([&] {
            return std::abs(reader->scrolling().currentScrollMetrics().offset - at[2].get<double>()) < 1;
        })) << "the reader's place follows the page";
        ASSERT_TRUE(savePageSnapshot(std::string("workspace-reader-resize-") + c.name + ".png"));
    }
}

}  // namespace
}  // namespace sorvane::workspace::ui
