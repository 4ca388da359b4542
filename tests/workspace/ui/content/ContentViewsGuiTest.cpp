#include "workspace/ui/content/WorkspaceCollectionsPage.h"
#include "workspace/ui/content/core/ReaderPageModel.h"
#include "workspace/ui/content/WorkspaceDetailColumn.h"
#include "workspace/ui/content/WorkspaceLinkPreview.h"
#include "workspace/ui/content/WorkspaceMediaPreview.h"
#include "workspace/ui/content/WorkspaceQuickPreview.h"
#include "workspace/ui/content/WorkspaceReaderPage.h"
#include "workspace/ui/content/WorkspaceReadingNavigation.h"
#include "workspace/ui/content/WorkspaceRelatedLink.h"
#include "workspace/ui/content/WorkspaceRelatedView.h"
#include "workspace/ui/content/WorkspaceRecommendationsView.h"
#include "workspace/ui/content/WorkspaceSampleDocumentList.h"
#include "workspace/ui/content/WorkspaceSearchPage.h"
#include "workspace/ui/content/WorkspaceSheetHost.h"
#include "workspace/ui/style/WorkspaceLink.h"
#include "workspace/ui/style/WorkspaceSettingRow.h"
#include "workspace/ui/style/WorkspaceSymbols.h"

#include "BusySharedWorkers.h"
#include "PreviewTestSupport.h"
#include "WorkspaceGuiSupport.h"
#include "WorkspaceStateHarness.h"

#include "platform/concurrency/ThreadPool.h"
#include "preview/webview/MarkdownPageRenderer.h"
#include "support/MainContextPump.h"
#include "support/TestEnvironment.h"
#include "support/WindowPicture.h"
#include "support/X11WindowCapture.h"

#include <asio/post.hpp>
#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/init.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <latch>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::workspace::ui {
namespace {

namespace fs = std::filesystem;

// Records what the views hand to the desktop.
struct RecordingOpener : SystemOpener {
    std::vector<std::vector<std::string>> revealed;
    std::vector<std::string> opened;
    void reveal(const std::vector<std::string>& uris) override { revealed.push_back(uris); }
    void open(const std::string& uri) override { opened.push_back(uri); }
};

// A library of linked notes, an image and a WebM, its state on the
// hand-pumped loop, and the detail column in a window on the real one.
class ContentViewsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        preview::test::initialiseGtk();
        Gtk::init_gtkmm_internals();
        folder_ = new sorvane::test::TempDir("content-views-media");
        const auto video = *folder_ / "clip.webm";
        const std::string command = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=96x64:rate=25:duration=100 "
                                    "-c:v libvpx -deadline realtime -cpu-used 8 -b:v 40k -g 25 '" +
                                    video.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override
    {
        fs::create_directories(root / "notes");
        fs::create_directories(root / "media");
        std::ofstream(root / "notes" / "读书.md")
            << "# 读书\n\n全文搜索😀引擎的笔记，参见 [另一篇](other.md)。\n\n## 第二节\n\n正文。\n";
        std::ofstream(root / "notes" / "other.md") << "# 另一篇\n\n回到 [读书](读书.md)。\n";
        auto pixbuf = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, false, 8, 640, 400);
        pixbuf->fill(0x3a7bd5ff);
        pixbuf->save((root / "media" / "pic.png").string(), "png");
        fs::copy_file(*folder_ / "clip.webm", root / "media" / "clip.webm");
        harness.start();
        harness.openLibrary(root);
        ASSERT_TRUE(pump([&] { return !state().discoveryTask.isRunning(); }));

        window = std::make_unique<Gtk::Window>();
        window->set_default_size(1100, 760);
        DetailColumnFactories factories;
        factories.makeWelcome = [] { return Gtk::make_managed<Gtk::Label>("欢迎"); };
        factories.makeGuide = [] { return Gtk::make_managed<Gtk::Label>("使用指南"); };
        factories.sheetParent = [this] { return window.get(); };
        factories.opener = opener;
        factories.readerDependencies = [this] {
            preview::MarkdownWebView::Dependencies dependencies;
            dependencies.renderer = preview::markdownPageRenderer();
            dependencies.mainLoop = &preview::test::sharedMainLoop();
            dependencies.standardDefaults = readerDefaults;
            dependencies.themeDefaults = readerDefaults;
            dependencies.warmUp = false;
            return dependencies;
        };
        column = Gtk::make_managed<WorkspaceDetailColumn>(harness.state, factories);
        window->set_child(*column);
        window->present();
    }
    void TearDown() override
    {
        if (window) window->destroy();
        window.reset();
        preview::test::pump(100);
        ASSERT_TRUE(pump([&] { return !state().hasRunningTask(); }));
    }
    WorkspaceState& state() { return *harness.state; }
    // Both loops turn until `done`; a loaded machine may take many seconds
    // over the background work a step waits for.
    bool pump(const std::function<bool()>& done, int timeoutMs = 60000)
    {
        return preview::test::waitUntil(
            [&] {
                harness.main.runUntilIdle();
                return done();
            },
            timeoutMs);
    }
    // The main window mapped, laid out and drawn twice more.
    void drawn() { sorvane::test::waitForTwoFrames(GTK_WIDGET(window->gobj())); }
    // The library of `ids` delivered and read, and a collection of all its
    // files, in name order, shown and drawn.
    void showCollectionOfAll(const std::vector<std::string>& ids, SmartCollection& all, WorkspaceCollectionsPage*& page)
    {
        harness.deliver(test::snapshotOf(root, ids));
        ASSERT_TRUE(
            pump([&] { return !state().discoveryLoading.get() && state().discovery.get().notes.size() == ids.size(); }));
        all.name = "全部";
        all.newestFirst = false;
        state().saveCollection(all);
        state().route.set(WorkspaceRoute::collections);
        page = column->collectionsPage();
        ASSERT_NE(page, nullptr);
        page->flush();
        drawn();
    }
    // Returns once the page of `reader` has drawn what it shows now: two
    // animation frames of the page, asked for by a page script.
    static bool pageDrawn(WorkspaceNativeReader& reader)
    {
        return preview::test::callAsync(reader.view().webView(),
                                        "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));"
                                        " return true;") == nlohmann::json(true);
    }
    // Returns once every event the X server has for this process so far has
    // been handled, and what they started on the state's loop: a round trip
    // to the server brings them in.
    void inputHandled()
    {
        gdk_display_sync(gdk_display_get_default());
        sorvane::test::drainMainContext();
        harness.main.runUntilIdle();
    }
    bool screenshot(Gtk::Window& shown, const std::string& name)
    {
        return sorvane::test::saveScreenshot(GTK_WIDGET(shown.gobj()), name);
    }
    void openFile(const std::string& id) { state().selectLibraryFile(harness.file(id), false); }
    SearchHitDisplay hit(const std::string& id, std::optional<std::string> snippet = std::nullopt,
                         std::vector<std::pair<std::int64_t, std::int64_t>> highlights = {})
    {
        SearchHitDisplay shown = searchHitDisplay(harness.file(id));
        shown.snippet = std::move(snippet);
        shown.highlights = std::move(highlights);
        return shown;
    }
    void showHits()
    {
        state().searchHits.set({hit("notes/读书.md", "全文搜索😀引擎的笔记，参见另一篇。", {{2, 2}, {6, 2}}),
                                hit("notes/other.md", "回到读书。", {{2, 2}}), hit("media/pic.png")});
        state().searchTotalMatched.set(3);
        state().searchState.set(WorkspaceSearchState{WorkspaceSearchState::Ready{}});
        state().route.set(WorkspaceRoute::search);
    }
    // Clicks the middle of `widget` `times` times through the X server, as
    // the user does.
    static bool click(Gtk::Widget& widget, int times)
    {
        GtkNative* native = gtk_widget_get_native(widget.gobj());
        graphene_point_t middle{float(widget.get_width()) / 2, float(widget.get_height()) / 2}, at;
        if (!native || !gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(native), &middle, &at)) return false;
        double dx = 0, dy = 0;
        gtk_native_get_surface_transform(native, &dx, &dy);
        const auto xid = sorvane::test::x11WindowID(GTK_WIDGET(native));
        const std::string command = "xdotool mousemove --sync --window " + std::to_string(xid) + " " +
                                    std::to_string(int(at.x + dx)) + " " + std::to_string(int(at.y + dy)) +
                                    " click --repeat " + std::to_string(times) + " --delay 80 1";
        return std::system(command.c_str()) == 0;
    }
    // Every label text under `widget`, in tree order.
    static std::vector<std::string> labelTexts(Gtk::Widget& widget)
    {
        std::vector<std::string> texts;
        std::function<void(GtkWidget*)> walk = [&](GtkWidget* at) {
            if (GTK_IS_LABEL(at) && gtk_widget_get_visible(at)) texts.emplace_back(gtk_label_get_text(GTK_LABEL(at)));
            for (GtkWidget* child = gtk_widget_get_first_child(at); child; child = gtk_widget_get_next_sibling(child))
                if (gtk_widget_get_visible(child)) walk(child);
        };
        walk(widget.gobj());
        return texts;
    }
    // A document of the library's media folder, for a media preview of its own.
    WorkspaceDocument mediaDocument(const std::string& name, WorkspaceMedia kind) const
    {
        WorkspaceDocument document;
        document.title = name;
        document.kind = kind;
        document.fileURL = root / "media" / name;
        return document;
    }
    // A media preview alone in a window of its own, shown.
    WorkspaceMediaPreview* showMediaPreview(Gtk::Window& shown)
    {
        shown.set_default_size(700, 400);
        auto* media = Gtk::make_managed<WorkspaceMediaPreview>();
        shown.set_child(*media);
        shown.present();
        return media;
    }
    // Returns once every worker thread, of the shared pool and of the
    // interactive one, has finished the jobs it took before: one job per
    // thread, each holding its thread until all of its pool are held. With
    // `pumping` false the main loop does not turn meanwhile.
    bool workersCaughtUp(bool pumping)
    {
        const unsigned shared = std::max(2u, std::thread::hardware_concurrency());
        const unsigned threads = shared + concurrency::kInteractiveThreads;
        auto held = std::make_shared<std::atomic<unsigned>>(0);
        auto hold = [&](auto executor, unsigned count) {
            auto all = std::make_shared<std::latch>(count);
            for (unsigned i = 0; i < count; ++i)
                asio::post(executor, [all, held] {
                    all->arrive_and_wait();
                    ++*held;
                });
        };
        hold(concurrency::workerExecutor(), shared);
        hold(concurrency::interactiveExecutor(), concurrency::kInteractiveThreads);
        if (pumping) return pump([&] { return *held == threads; });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (*held != threads && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        return *held == threads;
    }
    // The runs of `label`'s text that are set in a heavier weight.
    static std::vector<std::string> emphasised(Gtk::Label& label)
    {
        const std::string text = label.get_text();
        std::vector<std::string> runs;
        auto attributes = label.get_attributes();
        PangoAttrIterator* iterator = pango_attr_list_get_iterator(attributes.gobj());
        do {
            if (pango_attr_iterator_get(iterator, PANGO_ATTR_WEIGHT)) {
                int start = 0, end = 0;
                pango_attr_iterator_range(iterator, &start, &end);
                runs.push_back(text.substr(start, end - start));
            }
        } while (pango_attr_iterator_next(iterator));
        pango_attr_iterator_destroy(iterator);
        return runs;
    }
    // The first visible label under `widget` that shows `text`.
    static Gtk::Label* labelShowing(Gtk::Widget& widget, const std::string& text)
    {
        std::function<GtkWidget*(GtkWidget*)> walk = [&](GtkWidget* at) -> GtkWidget* {
            if (!gtk_widget_get_visible(at)) return nullptr;
            if (GTK_IS_LABEL(at) && gtk_label_get_text(GTK_LABEL(at)) == text) return at;
            for (GtkWidget* child = gtk_widget_get_first_child(at); child; child = gtk_widget_get_next_sibling(child))
                if (auto* found = walk(child)) return found;
            return nullptr;
        };
        auto* found = walk(widget.gobj());
        return found ? Glib::wrap(GTK_LABEL(found)) : nullptr;
    }
    static bool contains(const std::vector<std::string>& texts, const std::string& text)
    {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    static bool sendKey(Gtk::Widget& widget, guint key)
    {
        // The page's own key controller, as a key press reaches it.
        for (auto* controller = gtk_widget_observe_controllers(widget.gobj()); controller;) {
            const auto count = g_list_model_get_n_items(controller);
            for (guint i = 0; i < count; ++i) {
                auto* item = static_cast<GObject*>(g_list_model_get_item(controller, i));
                if (GTK_IS_EVENT_CONTROLLER_KEY(item)) {
                    gboolean handled = FALSE;
                    g_signal_emit_by_name(item, "key-pressed", key, 0u, static_cast<GdkModifierType>(0), &handled);
                    g_object_unref(item);
                    g_object_unref(controller);
                    return handled;
                }
                g_object_unref(item);
            }
            g_object_unref(controller);
            break;
        }
        return false;
    }

    static inline sorvane::test::TempDir* folder_ = nullptr;
    sorvane::test::TempDir dir{"content-views"};
    fs::path root = dir / "lib";
    test::WorkspaceStateHarness harness;
    std::shared_ptr<platform::UserDefaults> readerDefaults = platform::makeInMemoryDefaults();
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::unique_ptr<Gtk::Window> window;
    WorkspaceDetailColumn* column = nullptr;
};

TEST_F(ContentViewsTest, EverySymbolNamesAnIconTheThemeOrTheBundleHas)
{
    auto theme = Gtk::IconTheme::get_for_display(window->get_display());
    for (const auto& [symbol, icon] : workspaceSymbolTable()) {
        // The file the theme draws the name with is that name's own.
        const std::string name(icon);
        auto paintable = theme->lookup_icon(name, 16);
        auto file = paintable ? paintable->get_file() : Glib::RefPtr<Gio::File>();
        const std::string path = file ? file->get_path() : std::string();
        EXPECT_NE(path.find(name), std::string::npos) << symbol << " → " << name << " drawn from " << path;
        // A symbolic icon takes the colour of its text, so it shows on a
        // dark page too (and in the accent colour of a link).
        if (name.ends_with("-symbolic"))
            EXPECT_TRUE(paintable && paintable->is_symbolic()) << symbol << " → " << name << " drawn in its file's colours";
    }
}

TEST_F(ContentViewsTest, TheColumnFollowsEveryRouteAndSavesItsPictures)
{
    state().route.set(WorkspaceRoute::welcome);
    EXPECT_EQ(dynamic_cast<Gtk::Label*>(column->currentPage())->get_text(), "欢迎");
    state().route.set(WorkspaceRoute::guide);
    EXPECT_EQ(dynamic_cast<Gtk::Label*>(column->currentPage())->get_text(), "使用指南");

    openFile("notes/读书.md");
    ASSERT_TRUE(pump([&] { return state().openDocument.get() && !state().isLoadingDocument.get(); }));
    ASSERT_NE(column->readerPage(), nullptr);
    EXPECT_EQ(column->readerPage()->markdownHeight(), 430) << "a fresh reader page starts at 430";
    ASSERT_TRUE(pump([&] {
        auto* reader = column->readerPage()->reader();
        return reader && reader->renderRequest() && column->readerPage()->markdownHeight() != 430;
    })) << "the page reports its height";
    drawn();
    // The page sits at the web view's top after the restore; the picture
    // shows the column from its start.
    column->readerPage()->scroller().get_vadjustment()->set_value(0);
    // What the X server shows, the web view's page included, once the page
    // has drawn at the new position.
    drawn();
    ASSERT_TRUE(pageDrawn(*column->readerPage()->reader()));
    EXPECT_TRUE(sorvane::test::saveX11WindowCapture(GTK_WIDGET(window->gobj()), "workspace-reader.png"));

    showHits();
    ASSERT_NE(column->searchPage(), nullptr);
    EXPECT_EQ(column->readerPage(), nullptr) << "the reader page went with its route";
    state().selectedID.set("notes/读书.md");
    EXPECT_TRUE(screenshot(*window, "workspace-search.png"));
    auto* search = column->searchPage();
    state().route.set(WorkspaceRoute::stars);
    EXPECT_EQ(column->searchPage(), search) << "stars and search share the page";

    SmartCollection all;
    all.name = "全部笔记";
    state().saveCollection(all);
    state().route.set(WorkspaceRoute::collections);
    ASSERT_NE(column->collectionsPage(), nullptr);
    EXPECT_TRUE(screenshot(*window, "workspace-collections.png"));
    column->collectionsPage()->newCollection();
    auto* editor = column->collectionsPage()->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->countLabel().get_text(), "当前匹配 4 项");
    editor->keywordEntry().set_text("pic");
    EXPECT_EQ(editor->countLabel().get_text(), "当前匹配 1 项") << "the count follows each keystroke";
    auto summaries = state().summaryTexts.get();
    summaries["notes/other.md"] = "关于 pic 的概述";
    state().summaryTexts.set(summaries);
    EXPECT_TRUE(pump([&] { return editor->countLabel().get_text() == "当前匹配 2 项"; }))
        << "and the library's changes while the sheet is open: " << editor->countLabel().get_text();
    editor->nameEntry().set_text("   ");
    EXPECT_FALSE(editor->saveButton().get_sensitive());
    editor->nameEntry().set_text(" 图片 ");
    EXPECT_TRUE(screenshot(editor->window(), "workspace-collection-editor.png"));
    editor->save();
    ASSERT_TRUE(state().selectedCollection());
    EXPECT_EQ(state().selectedCollection()->name, "图片");

    state().usingSample.set(true);
    state().route.set(WorkspaceRoute::search);
    EXPECT_TRUE(screenshot(*window, "workspace-sample-search.png"));
}

// The whole X screen of the test's display, popovers included (GTK's own
// picture of a window leaves out its popovers and, once it fills the
// viewport, the web view).
bool saveScreen(const std::string& name)
{
    return sorvane::test::saveX11ScreenCapture(name);
}

TEST_F(ContentViewsTest, TheReferencesPanelListsBothDirectionsAndItsCardOpensTheFile)
{
    openFile("notes/读书.md");
    ASSERT_TRUE(pump([&] {
        return state().openDocument.get() && !state().isLoadingDocument.get() && !state().discoveryLoading.get() &&
               column->readerPage() && column->readerPage()->referencesPanel();
    }));
    auto* page = column->readerPage();
    page->flush();
    auto* panel = page->referencesPanel();
    panel->flush();
    EXPECT_TRUE(panel->get_expanded()) << "the panel starts open";
    EXPECT_EQ(panel->model().outgoing.header, "本文引用\u30001");
    EXPECT_EQ(panel->model().incoming.header, "引用本文\u30001");
    ASSERT_EQ(panel->links().size(), 2u);
    auto* outgoing = panel->links()[0];
    EXPECT_EQ(outgoing->titleButton().titleLabel().get_text(), "另一篇");
    EXPECT_EQ(panel->links()[1]->titleButton().titleLabel().get_text(), "other") << "a backlink names its source";
    EXPECT_EQ(outgoing->eyeButton().get_tooltip_text(), "预览，不离开当前文档");

    // A rest on the same link in the document shows the same card.
    auto* reader = page->reader();
    ASSERT_NE(reader, nullptr);
    const std::string link = "document.querySelector('a[href=\"other.md\"]')";
    ASSERT_TRUE(pump([&] {
        return preview::test::callAsync(reader->view().webView(), "return " + link + " !== null;") ==
               nlohmann::json(true);
    }));
    preview::test::callAsync(reader->view().webView(),
                             link + ".dispatchEvent(new MouseEvent('mouseover', {bubbles: true})); return true;");
    ASSERT_TRUE(pump([&] { return reader->linkPreview() != nullptr; }));
    auto* readerCard = dynamic_cast<WorkspaceLinkPreview*>(reader->linkPreview()->get_child());
    ASSERT_NE(readerCard, nullptr);
    EXPECT_EQ(readerCard->model().title, "other");
    EXPECT_EQ(readerCard->model().path, "notes/other.md");
    reader->linkPreview()->popdown();

    // The column scrolled to its end once the page has settled, so the
    // panel is in view.
    drawn();
    auto adjustment = page->scroller().get_vadjustment();
    int steady = 0;
    ASSERT_TRUE(pump([&] {
        const double end = adjustment->get_upper() - adjustment->get_page_size();
        if (adjustment->get_value() < end - 1) {
            adjustment->set_value(end);
            steady = 0;
        }
        return end > 0 && ++steady > 20;
    }));
    drawn();
    ASSERT_TRUE(pageDrawn(*reader));
    EXPECT_TRUE(saveScreen("workspace-references.png"));

    // Crossing the title faster than the delay shows nothing; resting on
    // it for the delay shows the card.
    outgoing->pointerEntered();
    harness.main.advance(std::chrono::milliseconds(300));
    outgoing->pointerLeft();
    harness.main.advance(std::chrono::milliseconds(300));
    EXPECT_FALSE(outgoing->previewShown());
    outgoing->pointerEntered();
    harness.main.advance(WorkspaceRelatedLink::kHoverDelay);
    ASSERT_TRUE(outgoing->previewShown());
    outgoing->pointerLeft();
    EXPECT_TRUE(outgoing->previewShown()) << "leaving the title keeps a shown card";
    auto* card = outgoing->preview();
    EXPECT_EQ(card->model().title, "other");
    EXPECT_EQ(card->model().path, "notes/other.md");
    ASSERT_TRUE(card->model().body);
    EXPECT_NE(card->model().body->find("回到"), std::string::npos) << *card->model().body;
    EXPECT_EQ(card->model().bodyStyle, LinkPreviewBodyStyle::excerpt);
    EXPECT_TRUE(card->openButton().get_sensitive());

    // A new discovery that changes only the backlink keeps the link row,
    // and its card, as they are.
    auto changed = state().discovery.get();
    ASSERT_EQ(changed.incoming["notes/读书.md"].size(), 1u);
    changed.incoming["notes/读书.md"][0].link.context = "改过的上下文";
    state().discovery.set(changed);
    page->flush();
    panel->flush();
    ASSERT_EQ(panel->links().size(), 2u);
    EXPECT_EQ(panel->links()[0], outgoing);
    EXPECT_TRUE(outgoing->previewShown());
    EXPECT_EQ(panel->model().incoming.rows[0].context, "改过的上下文");

    // The panel with the card over it, at the bottom of the column.
    ASSERT_TRUE(pump([&] { return outgoing->popover().get_mapped(); }));
    sorvane::test::waitForTwoFrames(GTK_WIDGET(outgoing->popover().gobj()));
    drawn();
    EXPECT_TRUE(saveScreen("workspace-reference-preview.png"));
    // The capture may take the pointer grab of the card away, closing it.
    outgoing->showPreview();
    card = outgoing->preview();

    g_signal_emit_by_name(card->openButton().gobj(), "clicked");
    EXPECT_FALSE(outgoing->previewShown()) << "opening closes the card";
    ASSERT_TRUE(pump([&] { return state().selectedID.get() == "notes/other.md"; }));
    ASSERT_TRUE(pump([&] { return panel->documentID() == "notes/other.md"; })) << "the panel follows the document";
    panel->flush();
    EXPECT_EQ(panel->model().outgoing.header, "本文引用\u30001");
    EXPECT_EQ(panel->model().incoming.header, "引用本文\u30001");
}

TEST_F(ContentViewsTest, TheAnnotationEditorFollowsTheDraftAndEscapeClosesIt)
{
    openFile("notes/读书.md");
    ASSERT_TRUE(pump([&] { return state().openDocument.get() && !state().isLoadingDocument.get(); }));
    TextAnchor anchor;
    anchor.quote = "全文搜索😀引擎的笔记";
    state().annotationDraft.set(ReadingAnnotation::make("notes/读书.md", anchor, "", 1));
    auto* editor = column->sheets().annotationEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->get_modal());
    EXPECT_EQ(editor->get_transient_for(), window.get());
    column->sheets().noteEditor()->get_buffer()->set_text(std::string(20'001, 'a'));
    EXPECT_FALSE(column->sheets().saveButton()->get_sensitive());
    column->sheets().noteEditor()->get_buffer()->set_text("值得再读。");
    EXPECT_TRUE(column->sheets().saveButton()->get_sensitive());
    EXPECT_TRUE(screenshot(*editor, "workspace-annotation-editor.png"));
    // Escape, typed while the note editor has the focus, closes the sheet.
    ASSERT_TRUE(pump([&] { return editor->is_active(); }));
    ASSERT_EQ(std::system("xdotool key --clearmodifiers Escape"), 0);
    EXPECT_TRUE(pump([&] { return !state().annotationDraft.get(); }));
    EXPECT_EQ(column->sheets().annotationEditor(), nullptr);

    state().readingNotebookPresented.set(true);
    ASSERT_NE(column->sheets().notebook(), nullptr);
    EXPECT_TRUE(screenshot(*column->sheets().notebook(), "workspace-reading-notebook.png"));
    // Closing by the window's frame clears the flag too.
    column->sheets().notebook()->close();
    EXPECT_FALSE(state().readingNotebookPresented.get());
}

// The shown button titled `title` under `root`.
Gtk::Button* buttonTitled(Gtk::Widget& root, const std::string& title)
{
    if (auto* button = dynamic_cast<Gtk::Button*>(&root); button && button->get_label().raw() == title) return button;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = buttonTitled(*child, title)) return found;
    return nullptr;
}

// The first switch under `root`.
GtkWidget* firstSwitch(GtkWidget* root)
{
    if (GTK_IS_SWITCH(root)) return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = firstSwitch(child)) return found;
    return nullptr;
}

// The text widget that holds the keyboard focus for `entry`.
GtkWidget* textOf(Gtk::Entry& entry) { return GTK_WIDGET(gtk_editable_get_delegate(GTK_EDITABLE(entry.gobj()))); }

TEST_F(ContentViewsTest, InTheCollectionSheetKeysActOnTheFocusedControlAndEscapeCancels)
{
    // Keys typed on the keyboard once Tab has taken the focus to a control,
    // over a changed keyword: Return and Space press the focused button;
    // Return in a one-line field, or on a switch, which leaves it alone, is
    // 保存集合's; Escape cancels.
    SmartCollection kept;
    kept.name = "笔记";
    state().saveCollection(kept);
    const std::string id = state().selectedCollection()->id;
    state().route.set(WorkspaceRoute::collections);
    ASSERT_NE(column->collectionsPage(), nullptr);
    enum class Focus { cancel, save, nameField, newestSwitch };
    struct Case {
        Focus focus;
        const char* key;
        bool saves;
    };
    const Case cases[] = {
        {Focus::cancel, "Return", false},       {Focus::cancel, "KP_Enter", false},
        {Focus::cancel, "space", false},        {Focus::save, "Return", true},
        {Focus::save, "Escape", false},         {Focus::nameField, "Return", true},
        {Focus::nameField, "Escape", false},    {Focus::newestSwitch, "Return", true},
    };
    for (const auto& c : cases) {
        const char* focusNames[] = {"取消", "保存集合", "名称", "最近修改优先"};
        SCOPED_TRACE(std::string(focusNames[int(c.focus)]) + " + " + c.key);
        column->collectionsPage()->editCollection();
        auto* editor = column->collectionsPage()->editor();
        ASSERT_NE(editor, nullptr);
        auto& sheet = editor->window();
        EXPECT_NE(sheet.get_focus(), &editor->saveButton()) << "the sheet opens with 保存集合 focused";
        editor->keywordEntry().set_text("pic");
        ASSERT_TRUE(gui::focusOnScreen(sheet.gobj()));
        GtkWidget* focus = nullptr;
        switch (c.focus) {
        case Focus::cancel:
            if (auto* cancel = buttonTitled(*sheet.get_child(), "取消")) focus = GTK_WIDGET(cancel->gobj());
            break;
        case Focus::save: focus = GTK_WIDGET(editor->saveButton().gobj()); break;
        case Focus::nameField: focus = textOf(editor->nameEntry()); break;
        case Focus::newestSwitch: focus = firstSwitch(sheet.get_child()->gobj()); break;
        }
        ASSERT_NE(focus, nullptr);
        ASSERT_TRUE(gui::tabTo(sheet.gobj(), focus));
        ASSERT_TRUE(gui::typeKey(c.key));
        // The sheet goes once it has closed.
        ASSERT_TRUE(pump([&] { return column->collectionsPage()->editor() == nullptr; }));
        ASSERT_TRUE(state().selectedCollection());
        EXPECT_EQ(state().selectedCollection()->keyword, c.saves ? "pic" : "");
        state().saveCollection(kept);
        ASSERT_EQ(state().selectedCollection()->id, id);
    }
}

// The widgets of one kind under `root`, visible or not.
int countOf(GtkWidget* root, GType type)
{
    int count = G_TYPE_CHECK_INSTANCE_TYPE(root, type) ? 1 : 0;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        count += countOf(child, type);
    return count;
}

// A collection of many files makes rows only for those on screen, so each
// change of the library (a summary, a status) does not build them all again.
TEST_F(ContentViewsTest, ACollectionOfManyFilesMakesRowsForTheShownOnly)
{
    std::vector<std::string> ids{"notes/读书.md", "notes/other.md", "media/pic.png", "media/clip.webm"};
    for (int i = 0; i < 600; ++i) {
        ids.push_back("notes/n" + std::to_string(i) + ".md");
        std::ofstream(root / ids.back()) << "# N" << i << "\n";
    }
    SmartCollection all;
    WorkspaceCollectionsPage* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(showCollectionOfAll(ids, all, page));
    const int rows = countOf(GTK_WIDGET(page->gobj()), GTK_TYPE_DROP_DOWN);
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 300) << "of " << ids.size() << " files";
    EXPECT_TRUE(contains(labelTexts(*page), std::to_string(ids.size()) + " 项\u3000·\u3000按名称排序"));
    EXPECT_TRUE(screenshot(*window, "workspace-collection-many-files.png"));

    // The first row shows the first file in name order, and its picker sets
    // that file's status.
    const std::string first = state().collectionFiles(all).front().id;
    EXPECT_TRUE(contains(labelTexts(*page), first));
    GtkWidget* picker = nullptr;
    std::function<void(GtkWidget*)> find = [&](GtkWidget* at) {
        if (!picker && GTK_IS_DROP_DOWN(at) && gtk_widget_get_mapped(at)) picker = at;
        for (GtkWidget* child = gtk_widget_get_first_child(at); child; child = gtk_widget_get_next_sibling(child)) find(child);
    };
    find(GTK_WIDGET(page->gobj()));
    ASSERT_NE(picker, nullptr);
    gtk_drop_down_set_selected(GTK_DROP_DOWN(picker), 2);
    EXPECT_EQ(state().readingStatus(first), readingStatusTitles()[2].first);
    page->flush();
    // A summary that arrives shows on its row.
    auto summaries = state().summaryTexts.get();
    summaries[first] = "一句话概述";
    state().summaryTexts.set(summaries);
    page->flush();
    drawn();
    EXPECT_TRUE(contains(labelTexts(*page), "一句话概述"));
}

// A user scrolled down a long collection, working through it with the
// keyboard, keeps the place and the focus when a summary arrives, a status
// changes, a file is added or the collection is being brought up to date.
TEST_F(ContentViewsTest, TheCollectionListKeepsItsPlaceAcrossUpdates)
{
    std::vector<std::string> ids;
    for (int i = 0; i < 300; ++i) {
        ids.push_back("notes/n" + std::to_string(1000 + i) + ".md");
        std::ofstream(root / ids.back()) << "# N" << i << "\n";
    }
    SmartCollection all;
    WorkspaceCollectionsPage* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(showCollectionOfAll(ids, all, page));
    GtkWidget* scroll = nullptr;
    std::function<void(GtkWidget*)> find = [&](GtkWidget* at) {
        if (!scroll && GTK_IS_SCROLLED_WINDOW(at) && GTK_IS_LIST_VIEW(gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(at))))
            scroll = at;
        for (GtkWidget* child = gtk_widget_get_first_child(at); child; child = gtk_widget_get_next_sibling(child)) find(child);
    };
    find(GTK_WIDGET(page->gobj()));
    ASSERT_NE(scroll, nullptr);
    GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroll));

    const auto files = state().collectionFiles(all);
    struct Case {
        const char* what;
        std::function<void()> update;
    };
    const Case cases[] = {
        {"a summary arrives",
         [&] {
             auto summaries = state().summaryTexts.get();
             summaries[files[5].id] = "一句话概述";
             state().summaryTexts.set(summaries);
         }},
        {"a status changes", [&] { state().setReadingStatus(readingStatusTitles()[2].first, files[7].id); }},
        {"a file is added",
         [&] {
             auto more = ids;
             more.push_back("notes/z0.md");
             std::ofstream(root / more.back()) << "# Z\n";
             harness.deliver(test::snapshotOf(root, more));
             pump([&] { return !state().discoveryLoading.get() && state().discovery.get().notes.size() == more.size(); });
         }},
        {"the collection is brought up to date",
         [&] {
             state().discoveryLoading.set(true);
             page->flush();
             state().discoveryLoading.set(false);
         }},
    };
    const auto focus = [&] { return gtk_root_get_focus(GTK_ROOT(window->gobj())); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment) / 2);
        drawn();
        // The user works down the list with the keyboard: a reading-status
        // picker in the middle of the window has the focus.
        std::vector<GtkWidget*> pickers;
        std::function<void(GtkWidget*)> findPickers = [&](GtkWidget* at) {
            if (GTK_IS_DROP_DOWN(at) && gtk_widget_get_mapped(at)) pickers.push_back(at);
            for (GtkWidget* child = gtk_widget_get_first_child(at); child; child = gtk_widget_get_next_sibling(child))
                findPickers(child);
        };
        findPickers(scroll);
        ASSERT_GT(pickers.size(), 4u);
        ASSERT_TRUE(gtk_widget_grab_focus(pickers[pickers.size() / 2]));
        drawn();
        const double place = gtk_adjustment_get_value(adjustment);
        ASSERT_GT(place, 0);

        c.update();
        page->flush();
        drawn();
        EXPECT_NEAR(gtk_adjustment_get_value(adjustment), place, 1.0);
        ASSERT_TRUE(focus());
        EXPECT_TRUE(gtk_widget_is_ancestor(focus(), scroll)) << "the focus went to " << G_OBJECT_TYPE_NAME(focus());
    }
}

TEST_F(ContentViewsTest, ReturnOnTheAnnotationSheetsCancelKeepsTheSavedNote)
{
    openFile("notes/读书.md");
    ASSERT_TRUE(pump([&] { return state().openDocument.get() && !state().isLoadingDocument.get(); }));
    TextAnchor anchor;
    anchor.quote = "全文搜索😀引擎的笔记";
    anchor.end = 11;  // UTF-16 code units
    state().annotationDraft.set(ReadingAnnotation::make("notes/读书.md", anchor, "", 1));
    column->sheets().noteEditor()->get_buffer()->set_text("第一次的批注");
    g_signal_emit_by_name(column->sheets().saveButton()->gobj(), "clicked");
    ASSERT_EQ(state().readingMemory.get().annotations.size(), 1u);
    const ReadingAnnotation saved = state().readingMemory.get().annotations.front();

    state().annotationDraft.set(saved);
    auto* editor = column->sheets().annotationEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->get_focus(), column->sheets().noteEditor()) << "the sheet opens in the note";
    column->sheets().noteEditor()->get_buffer()->set_text("改了一半");
    ASSERT_TRUE(gui::focusOnScreen(editor->gobj()));
    // Tab makes a tab in the note; Ctrl+Tab leaves it.
    ASSERT_TRUE(gui::typeKey("ctrl+Tab"));
    ASSERT_TRUE(pump([&] { return editor->get_focus() != column->sheets().noteEditor(); }));
    auto* cancel = buttonTitled(*editor->get_child(), "取消");
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(gui::tabTo(editor->gobj(), GTK_WIDGET(cancel->gobj())));
    ASSERT_TRUE(gui::typeKey("Return"));
    ASSERT_TRUE(pump([&] { return !state().annotationDraft.get(); }));
    ASSERT_EQ(state().readingMemory.get().annotations.size(), 1u);
    EXPECT_EQ(state().readingMemory.get().annotations.front().note, "第一次的批注");
}

// The notes section of the reader page, when it shows.
GtkWidget* notesSection(GtkWidget* root)
{
    if (GTK_IS_EXPANDER(root)) {
        const char* label = gtk_expander_get_label(GTK_EXPANDER(root));
        if (label && std::string_view(label).starts_with("阅读笔记")) return root;
    }
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = notesSection(child)) return found;
    return nullptr;
}

// The memory changes at every scroll position the reader saves; the notes
// section is built again only when what it shows changed, so a note with
// many annotations does not stall the window after each scroll.
TEST_F(ContentViewsTest, TheNotesSectionIsBuiltAgainOnlyWhenItsNotesChange)
{
    const std::string id = "notes/读书.md";
    ReadingMemory memory = state().readingMemory.get();
    memory.annotations.push_back(ReadingAnnotation::make(id, {.quote = "全文搜索", .start = 0, .end = 4}, "第一条", 1));
    state().readingMemory.set(memory);
    openFile(id);
    ASSERT_TRUE(pump([&] { return state().openDocument.get() && !state().isLoadingDocument.get(); }));
    auto* page = column->readerPage();
    ASSERT_NE(page, nullptr);
    const std::string root = *state().currentLibraryRootPath();
    double offset = 10;
    struct Case {
        const char* name;
        std::function<void()> change;
        bool rebuilt;
        const char* shows;  // a text the section then shows
    };
    const Case cases[] = {
        {"a scroll position saved", [&] { state().recordReadingPosition(id, root, offset += 10, 500); }, false, "第一条"},
        {"another one", [&] { state().recordReadingPosition(id, root, offset += 10, 500); }, false, "第一条"},
        {"a note added",
         [&] {
             ReadingMemory more = state().readingMemory.get();
             more.annotations.push_back(ReadingAnnotation::make(id, {.quote = "引擎", .start = 6, .end = 8}, "第二条", 2));
             state().readingMemory.set(more);
         },
         true, "第二条"},
        {"a note no longer found",
         [&] { state().unresolvedAnnotations.set({state().readingMemory.get().annotations.back().id}); }, true,
         "原文已变化，定位待核对。"},
        {"a note removed", [&] { state().removeAnnotation(state().readingMemory.get().annotations.front()); }, true,
         "撤销删除笔记"},
        {"a position after that", [&] { state().recordReadingPosition(id, root, offset += 10, 500); }, false,
         "撤销删除笔记"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page->flush();
        GtkWidget* before = notesSection(GTK_WIDGET(page->gobj()));
        ASSERT_NE(before, nullptr);
        g_object_set_data(G_OBJECT(before), "seen", GINT_TO_POINTER(1));
        c.change();
        page->flush();
        GtkWidget* after = notesSection(GTK_WIDGET(page->gobj()));
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(g_object_get_data(G_OBJECT(after), "seen") == nullptr, c.rebuilt);
        gtk_expander_set_expanded(GTK_EXPANDER(after), TRUE);
        EXPECT_TRUE(contains(labelTexts(*Glib::wrap(after)), c.shows));
    }
    const std::string title = gtk_expander_get_label(GTK_EXPANDER(notesSection(GTK_WIDGET(page->gobj()))));
    EXPECT_EQ(title, "阅读笔记（1）");
}

TEST_F(ContentViewsTest, AVideoHitOpensAtItsSecondOnceAndARepaintDoesNotSeekAgain)
{
    state().route.set(WorkspaceRoute::search);
    auto video = hit("media/clip.webm");
    video.videoSecond = 75;
    state().openSearchHit(video);
    ASSERT_EQ(state().route.get(), WorkspaceRoute::reader);
    ASSERT_NE(column->readerPage(), nullptr);
    int clears = 0;
    auto counting = state().pendingVideoSecond.changed().connect([&] {
        if (!state().pendingVideoSecond.get()) ++clears;
    });
    ASSERT_TRUE(pump([&] { return !state().pendingVideoSecond.get(); }));
    auto* media = column->readerPage()->mediaPreview();
    ASSERT_EQ(media->showing(), WorkspaceMediaPreview::Showing::video);
    auto player = media->coordinator().currentPlayer();
    ASSERT_TRUE(player);
    EXPECT_NEAR(static_cast<double>(player->get_timestamp()), 75'000'000.0, 1'000'000.0 / 24);
    // Another repaint of the page hands no second on: a seek it asked for
    // would have begun by the end of the repaint.
    state().summaryTexts.set({{"media/clip.webm", "一段测试视频。"}});
    column->readerPage()->flush();
    harness.main.runUntilIdle();
    sorvane::test::drainMainContext();
    EXPECT_FALSE(player->is_seeking());
    EXPECT_NEAR(static_cast<double>(player->get_timestamp()), 75'000'000.0, 1'000'000.0 / 24);
    EXPECT_EQ(clears, 1);
    counting.disconnect();
}

// A video the user started stops once another document takes its place,
// a note (the panel hides) or an image (the panel stays), and opening it
// again starts over at its beginning.
TEST_F(ContentViewsTest, APlayingVideoStopsWhenAnotherDocumentOpens)
{
    using Showing = WorkspaceMediaPreview::Showing;
    const struct {
        const char* next;
        bool panelStays;
    } cases[] = {{"notes/读书.md", false}, {"media/pic.png", true}};
    for (const auto& next : cases) {
        SCOPED_TRACE(next.next);
        openFile("media/clip.webm");
        ASSERT_NE(column->readerPage(), nullptr);
        auto* media = column->readerPage()->mediaPreview();
        ASSERT_TRUE(pump([&] { return media->showing() == Showing::video && media->coordinator().currentPlayer(); }));
        auto player = media->coordinator().currentPlayer();
        ASSERT_TRUE(player);
        player->play();
        ASSERT_TRUE(pump([&] { return player->get_playing() && player->get_timestamp() > 0; }));

        openFile(next.next);
        ASSERT_TRUE(pump([&] {
            return !state().isLoadingDocument.get() &&
                   (next.panelStays ? media->showing() == Showing::image : !media->get_visible());
        }));
        EXPECT_FALSE(player->get_playing()) << "the replaced video plays on";
        if (next.panelStays) EXPECT_TRUE(screenshot(*window, "workspace-media-image-after-video.png"));

        openFile("media/clip.webm");
        ASSERT_TRUE(pump([&] { return media->get_visible() && media->coordinator().currentPlayer(); }));
        EXPECT_FALSE(media->coordinator().currentPlayer()->get_playing());
        EXPECT_EQ(media->coordinator().currentPlayer()->get_timestamp(), 0);
        openFile("notes/other.md");
        ASSERT_TRUE(pump([&] { return !state().isLoadingDocument.get() && !media->get_visible(); }));
    }
}

// A picture opened while long background work holds every shared worker (a
// big library still being indexed) is decoded and shown all the same.
TEST_F(ContentViewsTest, APictureShowsWhileBackgroundWorkHoldsEverySharedWorker)
{
    ASSERT_TRUE(pump([&] { return !state().hasRunningTask(); }));
    Gtk::Window shown;
    auto* media = showMediaPreview(shown);
    const WorkspaceDocument picture = mediaDocument("pic.png", WorkspaceMedia::image);

    test::BusySharedWorkers busy;
    ASSERT_TRUE(busy.allTaken());
    media->update(picture, std::nullopt, nullptr);
    EXPECT_TRUE(pump([&] { return media->showing() == WorkspaceMediaPreview::Showing::image; }));
    busy.release();
    shown.destroy();
}

// A decoded picture reaches its preview on the main thread, also while the
// main loop is not turning; and a video shown while the picture before it
// is still being decoded keeps its place: the late picture is dropped.
TEST_F(ContentViewsTest, DecodedPicturesArriveOnTheMainThreadAndOnlyWhileStillWanted)
{
    Gtk::Window shown;
    auto* media = showMediaPreview(shown);
    WorkspaceDocument picture = mediaDocument("pic.png", WorkspaceMedia::image);
    const WorkspaceDocument video = mediaDocument("clip.webm", WorkspaceMedia::video);
    using Showing = WorkspaceMediaPreview::Showing;

    const auto mainThread = std::this_thread::get_id();
    std::optional<std::thread::id> setOn;
    auto watch = media->picture().property_paintable().signal_changed().connect(
        [&] { setOn = std::this_thread::get_id(); });
    media->update(picture, std::nullopt, nullptr);
    ASSERT_TRUE(workersCaughtUp(false));
    ASSERT_TRUE(pump([&] { return media->showing() == Showing::image; }));
    EXPECT_EQ(setOn, mainThread);
    watch.disconnect();

    // In one turn of the main loop: the new picture's result cannot have come.
    picture.fileURL = root / "media" / "pic-copy.png";
    fs::copy_file(root / "media" / "pic.png", *picture.fileURL);
    media->update(picture, std::nullopt, nullptr);
    media->update(video, std::nullopt, nullptr);
    ASSERT_EQ(media->showing(), Showing::video);
    // The result waits in the main loop at default priority; a low-priority
    // idle runs after it.
    ASSERT_TRUE(workersCaughtUp(true));
    bool after = false;
    Glib::signal_idle().connect_once([&] { after = true; }, Glib::PRIORITY_LOW);
    ASSERT_TRUE(pump([&] { return after; }));
    EXPECT_EQ(media->showing(), Showing::video);
    shown.destroy();
}

// A pipe that has taken the place of a video or a picture gets the
// placeholder; no player is made for it, whose pipeline would wait in the
// pipe's open for a writer and hold the main thread when the player goes.
TEST_F(ContentViewsTest, APipeInPlaceOfAMediaFileGetsThePlaceholderAndNoPlayer)
{
    using Showing = WorkspaceMediaPreview::Showing;
    const struct {
        const char* name;
        WorkspaceMedia kind;
    } cases[] = {{"piped.webm", WorkspaceMedia::video}, {"piped.png", WorkspaceMedia::image}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pipe = root / "media" / c.name;
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        // Should anything still wait in the pipe's open, a writer lets it go
        // on so that the test can end.
        std::jthread unblock([pipe](std::stop_token stop) {
            while (!stop.stop_requested()) {
                const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) ::close(writer);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        Gtk::Window shown;
        auto* media = showMediaPreview(shown);
        media->update(mediaDocument(c.name, c.kind), std::nullopt, nullptr);
        EXPECT_TRUE(pump([&] { return media->showing() == Showing::placeholder; }));
        EXPECT_FALSE(media->coordinator().currentPlayer()) << "a player was made for a pipe";
        media->update(mediaDocument("pic.png", WorkspaceMedia::image), std::nullopt, nullptr);
        EXPECT_TRUE(pump([&] { return media->showing() == Showing::image; }));
        shown.destroy();
        unblock.request_stop();
    }
}

// A hit whose file has left the library opens nothing, and its second does
// not move the video that is open when the reader shows again.
TEST_F(ContentViewsTest, AHitOfAGoneVideoLeavesTheOpenVideoAtItsPlace)
{
    openFile("media/clip.webm");
    ASSERT_NE(column->readerPage(), nullptr);
    ASSERT_TRUE(pump([&] {
        return column->readerPage()->mediaPreview()->showing() == WorkspaceMediaPreview::Showing::video;
    }));
    state().route.set(WorkspaceRoute::search);
    SearchHitDisplay gone;
    gone.id = gone.relativePath = "media/gone.webm";
    gone.title = "gone.webm";
    gone.kind = WorkspaceMedia::video;
    gone.videoSecond = 40;
    state().openSearchHit(gone);
    EXPECT_EQ(state().route.get(), WorkspaceRoute::search);

    state().openReader();
    ASSERT_NE(column->readerPage(), nullptr);
    auto* media = column->readerPage()->mediaPreview();
    ASSERT_TRUE(pump([&] {
        const auto& player = media->coordinator().currentPlayer();
        return media->showing() == WorkspaceMediaPreview::Showing::video && player && player->is_prepared();
    }));
    // A seek asked for is issued the moment the player is prepared.
    const auto& player = media->coordinator().currentPlayer();
    EXPECT_FALSE(player->is_seeking());
    EXPECT_EQ(player->get_timestamp(), 0);
}

TEST_F(ContentViewsTest, HighlightsFallOnTheirGlyphsAndThePreviewTakesAThird)
{
    showHits();
    auto* page = column->searchPage();
    ASSERT_NE(page, nullptr);
    page->flush();
    drawn();
    auto* row = page->hitRow("notes/读书.md");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(emphasised(row->snippetLabel()), (std::vector<std::string>{"搜索", "引擎"}));

    state().setPreviewVisible(true);
    page->flush();
    drawn();
    const int body = page->listColumn().get_parent()->get_width();
    EXPECT_NEAR(page->listColumn().get_width(), body * 2.0 / 3.0, 1.0);
    state().setPreviewVisible(false);
    page->flush();
    drawn();
    EXPECT_NEAR(page->listColumn().get_width(), body, 1.0);

    // Up, Down and Return move through the rows and open the selected one.
    state().selectedID.set("");
    EXPECT_TRUE(sendKey(*page, GDK_KEY_Down));
    EXPECT_EQ(state().selectedID.get(), "notes/other.md");
    EXPECT_TRUE(sendKey(*page, GDK_KEY_Up));
    EXPECT_TRUE(sendKey(*page, GDK_KEY_Up));
    EXPECT_EQ(state().selectedID.get(), "notes/读书.md");
    EXPECT_TRUE(sendKey(*page, GDK_KEY_Return));
    EXPECT_EQ(state().route.get(), WorkspaceRoute::reader);
    EXPECT_EQ(state().selectedID.get(), "notes/读书.md");
}

// A new search may find the same passage of a note or a video again, with
// other words matched or at another second; the preview of the selected hit
// shows what the latest search found.
TEST_F(ContentViewsTest, ThePreviewFollowsTheHitsOfANewSearch)
{
    const struct {
        const char* id;
        std::vector<std::pair<std::int64_t, std::int64_t>> before, after;
        std::optional<double> secondBefore, secondAfter;
        std::vector<std::string> emphasisedAfter;
        std::optional<std::string> noteAfter;
    } cases[] = {
        {"notes/读书.md", {{0, 2}}, {{4, 2}}, std::nullopt, std::nullopt, {"引擎"}, std::nullopt},
        {"media/clip.webm", {{0, 2}}, {{0, 2}}, 10.0, 75.9, {"全文"}, "视频命中 01:15，打开后自动跳转"},
    };
    const std::string snippet = "全文搜索引擎的笔记";
    state().route.set(WorkspaceRoute::search);
    state().searchState.set(WorkspaceSearchState{WorkspaceSearchState::Ready{}});
    state().setPreviewVisible(true);
    for (const auto& search : cases) {
        SCOPED_TRACE(search.id);
        auto found = hit(search.id, snippet, search.before);
        found.videoSecond = search.secondBefore;
        state().searchHits.set({found});
        state().selectedID.set(search.id);
        auto* page = column->searchPage();
        ASSERT_NE(page, nullptr);
        page->flush();
        found.highlights = search.after;
        found.videoSecond = search.secondAfter;
        state().searchHits.set({found});
        page->flush();
        auto* shown = labelShowing(page->previewColumn(), snippet);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(emphasised(*shown), search.emphasisedAfter);
        if (search.noteAfter) EXPECT_NE(labelShowing(page->previewColumn(), *search.noteAfter), nullptr);
    }
    EXPECT_TRUE(screenshot(*window, "workspace-hit-preview-new-search.png"));
}

TEST_F(ContentViewsTest, RevealHandsTheFileManagerOneFileURI)
{
    showHits();
    state().setPreviewVisible(true);
    state().selectedID.set("media/pic.png");
    // The preview pane is built once the hit's file has been looked at.
    ASSERT_TRUE(pump([&] { return column->searchPage() && column->searchPage()->revealLink(); }));
    auto* link = column->searchPage()->revealLink();
    EXPECT_EQ(link->titleLabel().get_text(), "在文件管理器中显示");
    g_signal_emit_by_name(link->gobj(), "clicked");
    ASSERT_EQ(opener->revealed.size(), 1u);
    ASSERT_EQ(opener->revealed[0].size(), 1u);
    EXPECT_EQ(opener->revealed[0][0], Gio::File::create_for_path((root / "media" / "pic.png").string())->get_uri());
}

TEST_F(ContentViewsTest, ANonImageNamedPngGetsThePlaceholder)
{
    std::ofstream(root / "media" / "fake.png") << "not a picture";
    harness.deliver(test::snapshotOf(root, {"notes/读书.md", "notes/other.md", "media/pic.png", "media/clip.webm",
                                            "media/fake.png"}));
    openFile("media/fake.png");
    ASSERT_NE(column->readerPage(), nullptr);
    ASSERT_TRUE(pump([&] {
        return column->readerPage()->mediaPreview()->showing() == WorkspaceMediaPreview::Showing::placeholder;
    }));
    openFile("media/pic.png");
    ASSERT_TRUE(pump([&] { return column->readerPage()->mediaPreview()->showing() == WorkspaceMediaPreview::Showing::image; }));
    EXPECT_TRUE(screenshot(*window, "workspace-media-preview.png"));
}

TEST_F(ContentViewsTest, CtrlBracketGoesBackWhileTheWebViewHasTheFocus)
{
    openFile("notes/读书.md");
    ASSERT_TRUE(pump([&] { return state().openDocument.get() && !state().isLoadingDocument.get(); }));
    openFile("notes/other.md");
    ASSERT_TRUE(pump([&] {
        return state().openDocument.get() && state().openDocument.get()->id == "notes/other.md" &&
               !state().isLoadingDocument.get();
    }));
    ASSERT_TRUE(state().canMoveInReadingHistory(-1));
    ASSERT_TRUE(pump([&] { return column->readerPage() && column->readerPage()->reader(); }));
    auto* web = column->readerPage()->reader()->widget();
    ASSERT_TRUE(pump([&] {
        gtk_widget_grab_focus(web);
        return gtk_widget_has_focus(web) || gtk_widget_is_focus(web) ||
               gtk_widget_is_ancestor(gtk_root_get_focus(GTK_ROOT(window->gobj())), web) ||
               gtk_root_get_focus(GTK_ROOT(window->gobj())) == web;
    }));
    // The key press below goes to the window the X server has made active.
    ASSERT_TRUE(pump([&] { return window->is_active(); }));
    drawn();
    // The toolbar control follows the same history.
    WorkspaceReadingNavigation navigation(harness.state);
    EXPECT_TRUE(navigation.backButton().get_sensitive());
    EXPECT_FALSE(navigation.forwardButton().get_sensitive());
    EXPECT_EQ(navigation.backButton().get_tooltip_text(), "后退（Ctrl+[）");
    // A real key press through the X server, as the user types it.
    ASSERT_EQ(std::system("xdotool key --clearmodifiers ctrl+bracketleft"), 0);
    EXPECT_TRUE(pump([&] {
        return state().openDocument.get() && state().openDocument.get()->id == "notes/读书.md";
    })) << "the reader went back";
    navigation.flush();
    EXPECT_TRUE(navigation.forwardButton().get_sensitive());
}

// A click into the text gives the web view the focus; the column stays where
// it is, so the text does not jump away from under the pointer.
TEST_F(ContentViewsTest, TheColumnStaysPutWhenTheReaderTakesTheFocus)
{
    openFile("notes/读书.md");
    ASSERT_TRUE(pump([&] { return state().openDocument.get() && !state().isLoadingDocument.get(); }));
    ASSERT_TRUE(pump([&] { return column->readerPage() && column->readerPage()->reader(); }));
    auto* page = column->readerPage();
    auto* web = page->reader()->widget();
    const auto adjustment = page->scroller().get_vadjustment();
    ASSERT_TRUE(pump([&] { return adjustment->get_upper() > adjustment->get_page_size() + 100; }));
    drawn();
    ASSERT_EQ(adjustment->get_value(), 0);
    ASSERT_TRUE(pump([&] {
        gtk_widget_grab_focus(web);
        return gtk_widget_is_ancestor(gtk_root_get_focus(GTK_ROOT(window->gobj())), web) ||
               gtk_root_get_focus(GTK_ROOT(window->gobj())) == web;
    }));
    // A scroll to the focus, animated or not, moves the column on the
    // frames that follow the focus change.
    drawn();
    EXPECT_EQ(adjustment->get_value(), 0);
}

// The recent-reading menu names each file as it is called, underscores
// and all, and a name that is not UTF-8 with replacement characters; each
// entry opens its own file.
TEST_F(ContentViewsTest, TheRecentReadingMenuShowsFileNamesAsTheyAre)
{
    struct Case {
        std::string id;
        std::string title;
    };
    const Case cases[] = {
        {"notes/2024_plan_a.md", "2024_plan_a"},
        {"notes/caf\xe9.md", "caf\uFFFD"},
    };
    for (const auto& item : cases) std::ofstream(root / item.id) << "# Plan\n";
    harness.deliver(test::snapshotOf(root, {"notes/读书.md", "notes/other.md", cases[0].id, cases[1].id,
                                            "media/pic.png", "media/clip.webm"}));
    for (const auto& item : cases) {
        openFile(item.id);
        ASSERT_TRUE(pump([&] { return state().openDocument.get() && !state().isLoadingDocument.get(); }));
    }
    openFile("notes/other.md");
    WorkspaceReadingNavigation navigation(harness.state);
    navigation.flush();
    auto* box = Gtk::make_managed<Gtk::Box>();
    box->append(navigation);
    Gtk::Window menuWindow;
    menuWindow.set_child(*box);
    menuWindow.present();
    navigation.recentMenu().popup();
    auto* popover = navigation.recentMenu().get_popover();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(pump([&] { return popover->get_visible() && contains(labelTexts(*popover), "全部阅读笔记…"); }));
    for (const auto& item : cases)
        EXPECT_TRUE(contains(labelTexts(*popover), item.title)) << testing::PrintToString(labelTexts(*popover));
    // Each entry's action with the target the menu gives it, as choosing it does.
    GMenuModel* visits = g_menu_model_get_item_link(navigation.recentMenu().get_menu_model()->gobj(), 0, "section");
    ASSERT_NE(visits, nullptr);
    std::set<std::string> opened;
    for (int i = 0; i < g_menu_model_get_n_items(visits); ++i) {
        GVariant* target = g_menu_model_get_item_attribute_value(visits, i, "target", nullptr);
        EXPECT_NE(target, nullptr) << "entry " << i;
        if (!target) continue;
        EXPECT_TRUE(gtk_widget_activate_action_variant(GTK_WIDGET(navigation.gobj()), "reading.open", target));
        g_variant_unref(target);
        harness.main.runUntilIdle();
        opened.insert(state().selectedID.get());
    }
    g_object_unref(visits);
    for (const auto& item : cases) EXPECT_TRUE(opened.contains(item.id)) << testing::PrintToString(item.id);
    navigation.recentMenu().popdown();
    box->remove(navigation);
    menuWindow.destroy();
}

// Once the sample text has been read, the wheel still moves through a long
// library note.
TEST_F(ContentViewsTest, TheWheelScrollsALibraryNoteAfterTheSampleTextWasShown)
{
    std::string text = "# 长文\n\n";
    for (int i = 0; i < 800; ++i) text += "第 " + std::to_string(i) + " 段。\n\n";
    std::ofstream(root / "notes" / "long.md") << text;
    harness.deliver(test::snapshotOf(root, {"notes/读书.md", "notes/other.md", "notes/long.md", "media/pic.png",
                                            "media/clip.webm"}));
    const auto shows = [&](bool library) {
        return pump([&] {
            auto* page = column->readerPage();
            return page && page->reader() && page->reader()->renderRequest() &&
                   (page->reader()->renderRequest()->documentID == "notes/long.md") == library;
        });
    };
    openFile("notes/long.md");
    ASSERT_TRUE(shows(true));
    state().usingSample.set(true);
    state().route.set(WorkspaceRoute::reader);
    ASSERT_TRUE(shows(false));
    state().usingSample.set(false);
    openFile("notes/long.md");
    ASSERT_TRUE(shows(true));
    auto* reader = column->readerPage()->reader();
    ASSERT_TRUE(pump([&] { return reader->scrolling().currentScrollMetrics().documentHeight > 5000; }));
    window->set_title("content-views-wheel");
    drawn();
    const std::string wheel = "xdotool search --sync --name '^content-views-wheel$' mousemove --window %1 550 600 "
                              "click --repeat 40 --delay 4 5";
    ASSERT_EQ(std::system(wheel.c_str()), 0);
    EXPECT_TRUE(pump([&] { return reader->scrolling().currentScrollMetrics().offset > 0; }))
        << "the note's page never moved";
}

// The wheel over a note on its way back to its remembered place leaves
// that place behind: what is saved next is where the wheel took the note,
// not the place it was being brought back to.
TEST_F(ContentViewsTest, TheWheelEndsTheReturnToTheRememberedPlace)
{
    std::string text = "# 长文\n\n";
    for (int i = 0; i < 800; ++i) text += "第 " + std::to_string(i) + " 段。\n\n";
    std::ofstream(root / "notes" / "long.md") << text;
    harness.deliver(test::snapshotOf(root, {"notes/读书.md", "notes/other.md", "notes/long.md", "media/pic.png",
                                            "media/clip.webm"}));
    const ReadingPosition remembered{400, 1000};
    state().recordReadingPosition("notes/long.md", *state().currentLibraryRootPath(), remembered.offset,
                                  remembered.maximum);
    const auto stored = [&] { return state().readingMemory.get().positions.at("notes/long.md"); };
    openFile("notes/long.md");
    ASSERT_TRUE(pump([&] { return column->readerPage() && column->readerPage()->reader(); }));
    auto* reader = column->readerPage()->reader();
    const auto offset = [&] { return reader->scrolling().currentScrollMetrics().offset; };
    ASSERT_TRUE(pump([&] {
        const auto metrics = reader->scrolling().currentScrollMetrics();
        const double maximum = metrics.documentHeight - metrics.visibleHeight;
        return !state().pendingReadingPosition.get() && maximum > 5000 && std::abs(metrics.offset - 0.4 * maximum) < 2;
    })) << "the note is brought back to 40 %";
    const double restored = offset();
    window->set_title("content-views-return");
    drawn();
    ASSERT_TRUE(pageDrawn(*reader));
    ASSERT_TRUE(screenshot(*window, "content-views-return.png"));
    const std::string wheel = "xdotool search --sync --name '^content-views-return$' mousemove --window %1 550 600 "
                              "click --repeat 10 --delay 4 5";
    ASSERT_EQ(std::system(wheel.c_str()), 0);
    inputHandled();
    ASSERT_TRUE(pump([&] { return offset() > restored + 100; })) << "the wheel moved the note on";
    // Saved once the reader is past its first settle, as leaving it saves.
    ASSERT_TRUE(pump([&] {
        if (state().captureReadingPosition) state().captureReadingPosition();
        return stored() != remembered;
    })) << "the reader still saves the remembered place";
    EXPECT_NEAR(stored().offset, offset(), 1);
}

TEST_F(ContentViewsTest, FurtherReadingRunsForItsNoteAndAgainOnlyWhenItsInputsChange)
{
    std::ofstream(root / "notes" / "检索甲.md") << "---\ntags: [检索]\n---\n# 检索甲\n\n倒排索引。\n";
    std::ofstream(root / "notes" / "检索乙.md") << "---\ntags: [检索]\n---\n# 检索乙\n\n排序。\n";
    harness.deliver(test::snapshotOf(root, {"notes/读书.md", "notes/other.md", "notes/检索甲.md", "notes/检索乙.md",
                                            "media/pic.png", "media/clip.webm"}));
    ASSERT_TRUE(pump([&] { return !state().discoveryTask.isRunning() && !state().discoveryLoading.get(); }));
    openFile("notes/检索甲.md");
    ASSERT_TRUE(pump([&] { return state().openDocument.get() && !state().isLoadingDocument.get(); }));
    auto* page = column->readerPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(pump([&] {
        page->flush();
        return page->recommendations() && !page->recommendations()->running() &&
               !state().recommendations.get().empty();
    }));
    auto* section = page->recommendations();
    EXPECT_EQ(section->documentID(), "notes/检索甲.md");
    EXPECT_EQ(section->section().get_label(), "推荐继续阅读");
    EXPECT_TRUE(section->section().get_expanded()) << "the reader makes the section open";
    section->flush();
    auto texts = labelTexts(*section);
    EXPECT_TRUE(contains(texts, "检索乙")) << "the entry is titled by the file's name";
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
        return text.starts_with("共同标签：检索");
    })) << "the reasons line";
    EXPECT_TRUE(contains(texts, "notes/检索乙.md"));
    EXPECT_FALSE(contains(texts, "暂未找到有充分依据的相关资料。添加标签或积累更多内容后会自动更新。"));
    const int runs = section->runsStarted();

    // A repaint of the page keeps the section and its run.
    state().pendingVideoSecond.set(std::nullopt);
    page->flush();
    section->flush();
    EXPECT_EQ(page->recommendations(), section);
    EXPECT_EQ(section->runsStarted(), runs);

    // Collapsed, it still follows its inputs: new summaries start a new run.
    section->section().set_expanded(false);
    state().recommendationRevision.set(state().recommendationRevision.get() + 1);
    EXPECT_EQ(section->runsStarted(), runs + 1);
    ASSERT_TRUE(pump([&] { return !section->running(); }));
    section->section().set_expanded(true);
    drawn();
    // The section sits under the note, below the viewport-high reader.
    auto adjustment = page->scroller().get_vadjustment();
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    EXPECT_TRUE(sorvane::test::saveX11WindowCapture(GTK_WIDGET(window->gobj()), "workspace-recommendations.png"));

    // Another note gets its own section and its own run.
    openFile("notes/读书.md");
    ASSERT_TRUE(pump([&] {
        page->flush();
        return page->recommendations() && page->recommendations()->documentID() == "notes/读书.md" &&
               !page->recommendations()->running();
    }));
    page->recommendations()->flush();
    EXPECT_TRUE(contains(labelTexts(*page->recommendations()),
                         "暂未找到有充分依据的相关资料。添加标签或积累更多内容后会自动更新。"))
        << "notes it links with are never suggested";
}

TEST_F(ContentViewsTest, SampleRowsSelectOnAClickOpenOnADoubleClickAndThePreviewFollows)
{
    state().usingSample.set(true);
    state().route.set(WorkspaceRoute::search);
    state().setPreviewVisible(true);
    state().selectedID.set("writing");
    auto* page = column->searchPage();
    ASSERT_NE(page, nullptr);
    page->flush();
    drawn();
    for (const auto& document : state().visibleDocuments()) {
        auto* row = page->sampleRow(document.id);
        ASSERT_NE(row, nullptr) << document.id;
        EXPECT_EQ(row->divider().get_visible(), document.id != "writing") << document.id;
    }
    auto* writing = page->sampleRow("writing");
    EXPECT_TRUE(writing->card().has_css_class("selected"));
    auto footer = labelTexts(page->footer());
    EXPECT_EQ(footer, (std::vector<std::string>{"示例搜索结果", "↑ ↓ 选择\u3000↵ 打开"}));

    // The preview: the selected text, its buttons, and no file touched.
    auto* preview = page->quickPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(preview->stars());
    EXPECT_EQ(preview->primaryButton().get_label(), "打开完整文档");
    EXPECT_EQ(preview->secondaryLink().titleLabel().get_text(), "在文件管理器中显示");
    EXPECT_EQ(preview->mediaPreview(), nullptr);
    EXPECT_TRUE(contains(labelTexts(preview->content()), "内容与营销\u3000›\u3000参考资料"));
    g_signal_emit_by_name(preview->secondaryLink().gobj(), "clicked");
    EXPECT_EQ(state().notice.get(), "当前为示例资料，没有创建或修改本地文件。");
    EXPECT_TRUE(opener->revealed.empty());
    EXPECT_TRUE(screenshot(*window, "workspace-sample-list.png"));

    state().selectedID.set("video");
    page->flush();
    drawn();
    preview = page->quickPreview();
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(preview->mediaPreview(), nullptr) << "a video shows its media between heading and excerpt";
    EXPECT_TRUE(screenshot(*window, "workspace-quick-preview-video.png"));

    // A single click only selects; a double click opens the reader.
    auto* tools = page->sampleRow("tools");
    ASSERT_NE(tools, nullptr);
    ASSERT_TRUE(click(tools->card(), 1));
    ASSERT_TRUE(pump([&] { return state().selectedID.get() == "tools"; }));
    // The whole click has been handled: an open it started would show now.
    inputHandled();
    page->flush();
    drawn();
    EXPECT_EQ(state().route.get(), WorkspaceRoute::search);
    EXPECT_EQ(page->sampleRow("tools"), tools) << "rows are kept by id";
    // The row above, in view beside the selected one.
    ASSERT_TRUE(click(page->sampleRow("creators")->card(), 2));
    ASSERT_TRUE(pump([&] { return state().route.get() == WorkspaceRoute::reader; }));
    EXPECT_EQ(state().selectedID.get(), "creators");

    // The card's open button leaves for the reader too.
    state().route.set(WorkspaceRoute::search);
    state().selectedID.set("topics");
    page = column->searchPage();
    ASSERT_NE(page, nullptr);
    page->flush();
    ASSERT_NE(page->quickPreview(), nullptr);
    g_signal_emit_by_name(page->quickPreview()->primaryButton().gobj(), "clicked");
    EXPECT_EQ(state().route.get(), WorkspaceRoute::reader);
    EXPECT_EQ(state().selectedID.get(), "topics");
    EXPECT_EQ(column->searchPage(), nullptr) << "the preview went with the search view";

    // A query no sample matches leaves the unavailable view and the footer.
    state().route.set(WorkspaceRoute::search);
    state().query.set("没有任何示例含有这句话");
    page = column->searchPage();
    ASSERT_NE(page, nullptr);
    page->flush();
    const auto listed = labelTexts(page->listColumn());
    EXPECT_TRUE(contains(listed, "没有找到相关资料"));
    EXPECT_TRUE(contains(listed, "换一个关键词，或清除类型筛选后再试。"));
    EXPECT_TRUE(contains(listed, "示例搜索结果"));
    EXPECT_EQ(page->sampleRow("writing"), nullptr);
    EXPECT_TRUE(screenshot(*window, "workspace-sample-list-empty.png"));
}

TEST_F(ContentViewsTest, SampleStarsOnlyTellWhatWouldHappen)
{
    state().usingSample.set(true);
    state().route.set(WorkspaceRoute::stars);
    state().setPreviewVisible(true);
    state().selectedID.set("tarvo");
    std::vector<WorkspaceSettingsPane> settingsShown;
    state().onSettings = [&](WorkspaceSettingsPane pane) { settingsShown.push_back(pane); };
    auto* page = column->searchPage();
    ASSERT_NE(page, nullptr);
    page->flush();
    drawn();
    auto* preview = page->quickPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->stars());
    EXPECT_EQ(preview->primaryButton().get_label(), "在 GitHub 打开");
    EXPECT_EQ(preview->secondaryLink().titleLabel().get_text(), "查看本地文件");
    EXPECT_TRUE(contains(labelTexts(preview->content()), "已收藏\u3000·\u3000来源：GitHub README"));
    g_signal_emit_by_name(preview->primaryButton().gobj(), "clicked");
    EXPECT_EQ(opener->opened, std::vector<std::string>{"https://github.com/Hvemar4/TarVo"});
    EXPECT_TRUE(screenshot(*window, "workspace-sample-stars.png"));

    // Return on the stars list tells what the project is; the route stays.
    const auto tarvo = state().selectedDocument();
    EXPECT_TRUE(sendKey(*page, GDK_KEY_Return));
    EXPECT_EQ(state().route.get(), WorkspaceRoute::stars);
    EXPECT_EQ(state().notice.get(), "演示项目：" + tarvo.title + "\n" + tarvo.excerpt);

    // The footer's demo actions.
    std::vector<WorkspaceLink*> links;
    for (auto* child = page->footer().get_first_child(); child; child = child->get_next_sibling())
        if (auto* link = dynamic_cast<WorkspaceLink*>(child)) links.push_back(link);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0]->titleLabel().get_text(), "更新收藏");
    EXPECT_EQ(links[1]->titleLabel().get_text(), "导入设置");
    g_signal_emit_by_name(links[0]->gobj(), "clicked");
    EXPECT_EQ(state().notice.get(), "已演示刷新。不会访问 GitHub 或改写本地文件。");
    g_signal_emit_by_name(links[1]->gobj(), "clicked");
    EXPECT_EQ(state().settingsPane.get(), WorkspaceSettingsPane::stars);
    EXPECT_EQ(settingsShown, std::vector<WorkspaceSettingsPane>{WorkspaceSettingsPane::stars});
    state().onSettings = nullptr;
}

}  // namespace
}  // namespace sorvane::workspace::ui
