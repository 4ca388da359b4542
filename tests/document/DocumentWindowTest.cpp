#include "DocumentWindowFixture.h"
#include "HeldDocumentReader.h"

#include "document/core/SplitViewState.h"
#include "document/core/TabJoinPolicy.h"
#include "document/core/WindowSize.h"
#include "document/popups/MonitorWorkArea.h"
#include "document/popups/core/DiagramPopupLayout.h"
#include "document/EscapeKeyMonitor.h"
#include "panels/gtk/DocumentSidebar.h"

#include <gdk/gdkkeysyms.h>
#include <webkit/webkit.h>

#include <chrono>
#include <fstream>

namespace sorvane::document::test {
namespace {

void overwrite(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

using DocumentWindowTest = DocumentWindowFixture;

TEST_F(DocumentWindowTest, OpensAtTheDefaultSizeShowingTheRenderedPreview) {
    const auto file = dir.write("notes.md", "# Notes\n\nSome *emphasis* and a list:\n\n- one\n- two\n\n> A quote.\n");
    auto window = makeWindow(file);
    ASSERT_TRUE(window);
    window->present();
    ASSERT_TRUE(waitUntil([&] { return window->previewViewController().hasPaintedFirstDocument(); }));
    // The surface is the window as it appears on screen; without a window
    // manager GTK draws a thin frame of its own inside it.
    auto* surface = window->window().get_surface()->gobj();
    waitUntil([&] {
        return gdk_surface_get_width(surface) == kDefaultDocumentWindowSize.width &&
               gdk_surface_get_height(surface) == kDefaultDocumentWindowSize.height;
    });

    EXPECT_EQ(window->window().get_title(), "notes.md");
    EXPECT_EQ(gdk_surface_get_width(surface), kDefaultDocumentWindowSize.width);
    EXPECT_EQ(gdk_surface_get_height(surface), kDefaultDocumentWindowSize.height);
    EXPECT_EQ(evaluate(*window, "return document.querySelector('article h1').textContent;"), "\"Notes\"");
    // The first window a user opens starts with both side panes collapsed.
    EXPECT_EQ(defaults->boolValue(kMainSplitViewDidSeedInitialStateKey), true);
    EXPECT_FALSE(window->splitViewController().sidebarPane().get_visible());
    EXPECT_FALSE(window->splitViewController().inspectorPane().get_visible());
    EXPECT_TRUE(saveScreenshot(window->window(), "document-window.png"));
    window->window().close();
    ASSERT_TRUE(waitUntil([&] { return closedWindows.size() == 1; }));
    // The next window opens at the size this one had.
    EXPECT_EQ(restoredWindowSize(defaults.get(), kDocumentWindowAutosaveName, {}), kDefaultDocumentWindowSize);
}

// A new window opens in the middle of the screen's usable area, also on a
// screen drawn at twice the size (where the X server counts twice the
// desktop's pixels), not in its top left corner.
TEST_F(DocumentWindowTest, OpensCentredOnTheScreen) {
    auto window = openShown("centred.md", "# Centred\n");
    ASSERT_TRUE(window);
    const auto area = popups::monitorWorkArea(&window->window());
    ASSERT_TRUE(area.has_value());
    std::optional<popups::ScreenFrame> frame;
    const auto centred = [&] {
        frame = popups::windowFrame(window->window());
        if (!frame) return false;
        const auto expected = popups::centredOrigin({int(frame->width), int(frame->height)}, *area);
        return int(frame->x) == expected.x && int(frame->y) == expected.y;
    };
    EXPECT_TRUE(waitUntil(centred, 5000)) << (frame ? std::to_string(frame->x) + "," + std::to_string(frame->y) : "");
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(int(frame->width), kDefaultDocumentWindowSize.width);
    EXPECT_GT(frame->x, area->x);
}

// A file name need not be UTF-8 on Linux; the window shows such a file under
// a readable title (with the accessibility bus up, as on a desktop) and keeps
// its real path.
TEST_F(DocumentWindowTest, AFileWhoseNameIsNotUtf8IsShownUnderAReadableTitle) {
    auto window = openShown("caf\xE9.md", "# Caf\n");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->currentFileURL(), file);
    EXPECT_EQ(window->window().get_title(), "caf\xEF\xBF\xBD.md");
    // The outline's title row names the file the same way.
    const auto& outline = window->sidebar().outline().state();
    EXPECT_TRUE(waitUntil([&] { return outline.titleRow() == std::optional<std::string>("caf\xEF\xBF\xBD.md"); }));

    const auto next = dir.write("\xFFnext.md", "# Next\n");
    window->displayDocument(next, false, NavigationIntent::normal, std::nullopt, std::string("# Next\n"));
    EXPECT_EQ(window->currentFileURL(), next);
    EXPECT_EQ(window->window().get_title(), "\xEF\xBF\xBDnext.md");
    EXPECT_TRUE(waitUntil([&] { return outline.titleRow() == std::optional<std::string>("\xEF\xBF\xBDnext.md"); }));
    window->window().close();
}

// A folder opened in a window shows in the navigator, whichever pane the
// sidebar showed before.
TEST_F(DocumentWindowTest, AnOpenedFolderShowsInTheNavigator) {
    auto window = openShown("notes.md", "# Notes\n");
    ASSERT_TRUE(window);
    window->showSidebar(panels::SidebarMode::outline);
    window->openProjectFolder(dir.path());
    EXPECT_EQ(window->projectFolder(), dir.path());
    EXPECT_TRUE(window->sidebarState().visible);
    EXPECT_EQ(window->sidebarState().mode, panels::SidebarMode::files);
    window->window().close();
}

TEST_F(DocumentWindowTest, AStoredSidebarWidthOutOfRangeIsRepaired) {
    defaults->setBool(kMainSplitViewDidSeedInitialStateKey, true);
    saveSplitViewState(defaults.get(), kMainSplitViewAutosaveName, SplitViewState{500, false, 300, true});
    const auto file = dir.write("notes.md", "# Notes\n");
    auto window = makeWindow(file);
    window->present();
    waitUntil([&] {
        return window->splitViewController().state().sidebarWidth == kSidebarSeedWidth &&
               window->splitViewController().sidebarPane().get_visible();
    });
    EXPECT_EQ(window->splitViewController().state().sidebarWidth, kSidebarSeedWidth);
    EXPECT_TRUE(window->splitViewController().sidebarPane().get_visible());
    window->window().close();
    ASSERT_TRUE(waitUntil([&] { return closedWindows.size() == 1; }));
    EXPECT_EQ(loadSplitViewState(defaults.get(), kMainSplitViewAutosaveName).sidebarWidth, kSidebarSeedWidth);
}

// A source that runs on the main context's next turn, before anything else.
class TurnProbe {
public:
    TurnProbe() : id_(g_idle_add_full(G_PRIORITY_HIGH, &TurnProbe::ran, this, nullptr)) {}
    ~TurnProbe() {
        if (!turned_) g_source_remove(id_);
    }
    bool turned() const { return turned_; }

private:
    static gboolean ran(gpointer self) {
        static_cast<TurnProbe*>(self)->turned_ = true;
        return G_SOURCE_REMOVE;
    }
    guint id_;
    bool turned_ = false;
};

TEST_F(DocumentWindowTest, TheFirstPaintIsAwaitedAtMostOnceAndOnlyDuringLaunch) {
    // The wait's limit is on the test's clock, which stands still: only the
    // painted page ends it. (The limit and its slices have their own tests.)
    useManualClock();
    const auto file = dir.write("notes.md", "# Notes\n\nText.\n");
    hasFinishedLaunching = false;
    auto first = makeWindow(file);
    {
        TurnProbe probe;
        first->present();
        EXPECT_TRUE(probe.turned()) << "the first window did not turn the main loop";
    }
    ASSERT_TRUE(first->firstPaintWaitRecord());
    EXPECT_TRUE(gate.didWait());
    EXPECT_EQ(first->firstPaintWaitRecord()->outcome, FirstPaintWaitOutcome::painted);
    EXPECT_TRUE(first->previewViewController().hasPaintedFirstDocument());

    // The gate is taken: a second window during launch does not wait, and
    // neither does one after launch.
    for (bool finished : {false, true}) {
        hasFinishedLaunching = finished;
        auto later = makeWindow(dir.write(finished ? "after.md" : "during.md", "# Later\n"));
        TurnProbe probe;
        later->present();
        EXPECT_FALSE(probe.turned()) << "the window turned the main loop; finished " << finished;
        ASSERT_TRUE(later->firstPaintWaitRecord());
        EXPECT_EQ(later->firstPaintWaitRecord()->outcome,
                  finished ? FirstPaintWaitOutcome::afterLaunch : FirstPaintWaitOutcome::alreadyWaited);
        later->window().close();
    }
    first->window().close();
}

TEST_F(DocumentWindowTest, WritingTheShownFileUpdatesThePreviewOnceTheWatcherHasSettled) {
    useManualClock();
    const auto file = dir.write("notes.md", "# Before\n");
    auto window = makeWindow(file);
    window->present();
    ASSERT_TRUE(waitUntil([&] { return window->previewViewController().hasPaintedFirstDocument(); }));

    struct Write {
        const char* name;
        std::function<void(const std::string&)> write;
    };
    const std::vector<Write> writes = {
        {"inPlace", [&](const std::string& text) { overwrite(file, text); }},
        {"atomicReplace",
         [&](const std::string& text) {
             const auto temporary = dir.write(".notes.md.tmp", text);
             std::filesystem::rename(temporary, file);
         }},
    };
    for (const auto& write : writes) {
        const std::string text = std::string("# Changed ") + write.name + "\n";
        write.write(text);
        // The watcher has taken the change once its timer runs; the preview
        // follows once the watcher's delays have passed, and by nothing else.
        ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() > 0; })) << write.name;
        advance(app::FileWatcher::kMoveResolutionDelay + app::FileWatcher::kChangeDebounce);
        EXPECT_EQ(clock.pendingTimers(), 0u) << write.name;
        ASSERT_TRUE(waitUntil([&] { return window->previewViewController().webView().currentMarkdown() == text; }))
            << write.name;
        EXPECT_TRUE(waitUntil([&] {
            return evaluate(*window, "return document.querySelector('article h1').textContent;") ==
                   "\"Changed " + std::string(write.name) + "\"";
        }, 5000)) << write.name;
    }
    window->window().close();
}

// Two changes in a row whose reads end in either order: the window ends on
// the newer text, never on the older.
struct ReloadOrderCase {
    const char* name;
    std::vector<std::size_t> answers;

    friend void PrintTo(const ReloadOrderCase& c, std::ostream* out) { *out << c.name; }
};

class ReloadOrderTest : public DocumentWindowFixture, public ::testing::WithParamInterface<ReloadOrderCase> {};

TEST_P(ReloadOrderTest, TheNewestReadOfTheFileWins) {
    HeldReader reader;
    documentReader = &reader;
    useManualClock();
    const auto file = dir.write("notes.md", "# Before\n");
    auto window = makeWindow(file);
    window->present();
    ASSERT_TRUE(waitUntil([&] { return window->previewViewController().hasPaintedFirstDocument(); }));

    const std::vector<std::string> texts{"# Older\n", "# Newer\n"};
    for (const auto& text : texts) {
        overwrite(file, text);
        ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() > 0; }));
        advance(app::FileWatcher::kMoveResolutionDelay + app::FileWatcher::kChangeDebounce);
    }
    ASSERT_EQ(reader.held.size(), texts.size());

    for (std::size_t index : GetParam().answers) reader.answer(index, texts[index]);
    EXPECT_EQ(window->currentMarkdown(), texts.back());
    ASSERT_TRUE(waitUntil([&] { return window->previewViewController().webView().currentMarkdown() == texts.back(); }));
    EXPECT_EQ(window->previewViewController().webView().currentMarkdown(), texts.back());
    window->window().close();
    drainMainContext();
}

INSTANTIATE_TEST_SUITE_P(Cases, ReloadOrderTest,
                         ::testing::Values(ReloadOrderCase{"InOrder", {0, 1}}, ReloadOrderCase{"NewerFirst", {1, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentWindowTest, ThePictureOfAFirstPaintCoversTheNextOpeningUntilItsPagePaints) {
    const auto file = dir.write("notes.md", "# Notes\n\nPlain text only.\n");
    auto first = makeWindow(file);
    first->present();
    // Without a picture the page is built before the window shows.
    EXPECT_TRUE(first->previewViewController().webView().loadedFingerprint());
    ASSERT_TRUE(waitUntil([&] { return first->previewViewController().hasPaintedFirstDocument(); }));
    EXPECT_FALSE(first->previewViewController().shownSnapshotMetadata());
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(cache->snapshotURL(file)); }, 5000));
    first->window().close();
    ASSERT_TRUE(waitUntil([&] { return closedWindows.size() == 1; }));
    first.reset();

    auto second = makeWindow(file);
    second->present();
    // With one, it is built on a worker while the picture covers the window.
    EXPECT_FALSE(second->previewViewController().webView().loadedFingerprint());
    ASSERT_TRUE(waitUntil([&] { return second->previewViewController().hasPaintedFirstDocument(); }));
    EXPECT_TRUE(second->previewViewController().shownSnapshotMetadata());
    EXPECT_FALSE(second->previewViewController().isShowingSnapshotOverlay());
    second->window().close();
}

TEST_F(DocumentWindowTest, AFollowedLinkToAMarkdownFileReachesTheWindowWithItsFragment) {
    dir.write("other.md", "# Other\n\n## Part\n");
    const auto file = dir.write("notes.md", "# Notes\n\nSee [the other one](other.md#part).\n");
    auto window = makeWindow(file);
    std::string followed;
    window->splitViewController().onOpenMarkdownLink = [&](const std::string& url) { followed = url; };
    window->present();
    ASSERT_TRUE(waitUntil([&] { return window->previewViewController().hasPaintedFirstDocument(); }));
    int loads = 0;
    auto* view = window->previewViewController().webView().webView();
    const gulong watch = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gpointer data) {
        ++*static_cast<int*>(data);
    }), &loads);
    evaluate(*window, "document.querySelector('article a').click(); return true;");
    ASSERT_TRUE(waitUntil([&] { return !followed.empty(); }, 5000));
    EXPECT_TRUE(followed.starts_with("file://")) << followed;
    EXPECT_TRUE(followed.ends_with("/other.md#part")) << followed;
    // The page itself stays on the document. The policy answer reaches the
    // page before this call does, and a load it let start would be reported
    // before the call's answer comes back.
    EXPECT_EQ(evaluate(*window, "return document.querySelector('article h1').textContent;"), "\"Notes\"");
    EXPECT_EQ(loads, 0) << "the link started a load in the page";
    g_signal_handler_disconnect(view, watch);
    window->window().close();
}

// Key presses reach the monitor as the capture-phase controller sees them.
bool pressKey(Gtk::Widget& root, guint keyval) {
    auto controllers = root.observe_controllers();
    for (guint i = 0; i < controllers->get_n_items(); ++i) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers->gobj(), i));
        const bool isKey = GTK_IS_EVENT_CONTROLLER_KEY(controller) &&
                           gtk_event_controller_get_propagation_phase(controller) == GTK_PHASE_CAPTURE;
        gboolean handled = FALSE;
        if (isKey) g_signal_emit_by_name(controller, "key-pressed", keyval, 0u, GdkModifierType(0), &handled);
        g_object_unref(controller);
        if (isKey) return handled;
    }
    return false;
}

TEST_F(DocumentWindowTest, AHeadingClickInTheSidebarScrollsThePreviewToThatHeading) {
    std::string text = "# Top\n\n";
    for (int i = 1; i <= 120; ++i) text += "Paragraph " + std::to_string(i) + ".\n\n";
    text += "<h2>Raw heading</h2>\n\n## Far below\n\n";
    for (int i = 1; i <= 120; ++i) text += "More " + std::to_string(i) + ".\n\n";
    const auto file = dir.write("long.md", text);
    auto window = makeWindow(file);
    ASSERT_TRUE(window);
    window->present();
    auto& preview = window->previewViewController();
    ASSERT_TRUE(waitUntil([&] { return preview.hasPaintedFirstDocument(); }));
    ASSERT_TRUE(waitUntil([&] {
        const auto m = preview.scrolling().currentScrollMetrics();
        return m.documentHeight > 4 * m.visibleHeight;
    }));

    auto& outline = window->sidebar().outline();
    const auto row = outline.rowOf(1);
    ASSERT_TRUE(row) << "the raw heading is no outline row, so \"Far below\" is heading 1";
    outline.activateRow(*row);
    ASSERT_TRUE(waitUntil([&] { return preview.webView().lastReportedScrollY() > 0; }));
    std::string top;
    EXPECT_TRUE(waitUntil([&] {
        top = evaluate(*window,
                       "return Math.round(document.getElementById('md-heading-1').getBoundingClientRect().top);");
        // Headings picked in the outline land 12 points below the top.
        return std::abs(std::stoi(top) - 12) <= 2;
    })) << top;
    EXPECT_EQ(evaluate(*window, "return document.getElementById('md-heading-1').textContent;"), "\"Far below\"");
    window->window().close();
    ASSERT_TRUE(waitUntil([&] { return closedWindows.size() == 1; }));
}

// Watches a GObject until it is finalised.
class Finalised {
public:
    explicit Finalised(gpointer object) : object_(G_OBJECT(object)) { g_object_weak_ref(object_, &note, this); }
    ~Finalised() {
        if (!done) g_object_weak_unref(object_, &note, this);
    }
    Finalised(const Finalised&) = delete;
    Finalised& operator=(const Finalised&) = delete;
    bool done = false;

private:
    static void note(gpointer self, GObject*) { static_cast<Finalised*>(self)->done = true; }
    GObject* object_;
};

// Once closed and let go, a window leaves memory with its page, whatever it
// showed and whichever tabs it was part of.
TEST_F(DocumentWindowTest, AClosedWindowLeavesMemoryWithItsPage) {
    struct Case {
        const char* name;
        bool edited;
        // Opens a second window, which joins the first as a tab.
        bool asTabs;
        // With tabs: the first window, whose window holds the tabs, closes first.
        bool hostClosesFirst;
    };
    const Case cases[] = {
        {"a window of its own", false, false, false},
        {"a window whose editor showed", true, false, false},
        {"the tab closed before the window of the tabs", false, true, false},
        {"the window of the tabs closed before its tab", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->setBool(kOpensDocumentsInTabsKey, c.asTabs);
        std::vector<std::shared_ptr<DocumentWindowController>> windows{openShown("first.md", "# First\n\nText.\n")};
        ASSERT_TRUE(windows[0]);
        if (c.asTabs) {
            windows.push_back(openShown("second.md", "# Second\n"));
            ASSERT_TRUE(windows[1]);
            ASSERT_TRUE(windows[1]->tabGroup());
            if (!c.hostClosesFirst) std::swap(windows[0], windows[1]);
        }
        if (c.edited) {
            windows[0]->enterEditMode(true);
            ASSERT_NE(evaluateInEditor(*windows[0], "return 1;"), "no editor");
        }
        std::vector<std::unique_ptr<Finalised>> gone;
        for (auto& window : windows) {
            gone.push_back(std::make_unique<Finalised>(window->window().gobj()));
            gone.push_back(std::make_unique<Finalised>(window->previewViewController().webView().webView()));
        }
        for (auto& window : windows) {
            const auto closedBefore = closedWindows.size();
            window->requestClose();
            ASSERT_TRUE(waitUntil([&] { return closedWindows.size() == closedBefore + 1; }));
            window.reset();
        }
        for (std::size_t i = 0; i < gone.size(); ++i) {
            EXPECT_TRUE(waitUntil([&] { return gone[i]->done; }, 5000))
                << (i % 2 ? "the page of window " : "window ") << i / 2 << " stays in memory";
        }
    }
}

TEST(EscapeKeyMonitorTest, TheFirstHandlerSeesEscapeOnlyUntilStopped) {
    Gtk::Box root;
    EscapeKeyMonitor monitor;
    int firstCalls = 0;
    bool consume = true;
    monitor.start(root, [&] {
        ++firstCalls;
        return consume;
    });
    monitor.start(root, [] {
        ADD_FAILURE() << "a second start replaced the handler";
        return true;
    });
    EXPECT_TRUE(pressKey(root, GDK_KEY_Escape));
    consume = false;
    EXPECT_FALSE(pressKey(root, GDK_KEY_Escape)) << "a handler answering false lets the key through";
    for (guint other : {guint(GDK_KEY_Return), guint(GDK_KEY_Tab), guint(GDK_KEY_a)}) EXPECT_FALSE(pressKey(root, other));
    EXPECT_EQ(firstCalls, 2);

    monitor.stop();
    EXPECT_FALSE(pressKey(root, GDK_KEY_Escape));
    int secondCalls = 0;
    monitor.start(root, [&] { return ++secondCalls > 0; });
    EXPECT_TRUE(pressKey(root, GDK_KEY_Escape));
    EXPECT_EQ(secondCalls, 1);
    EXPECT_EQ(firstCalls, 2);
}

}  // namespace
}  // namespace sorvane::document::test
