// The preview pane of a document window under real input from the X server:
// task boxes written back to the file, the wheel over the margins, and a file
// renamed on disk.
#include "DocumentWindowFixture.h"

#include "support/TempDir.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <fstream>

namespace sorvane::document::test {
namespace {

// libXtst's entries used here, loaded at run time: Debian installs the
// library with GTK but not its development header.
struct XTest {
    int (*motion)(Display*, int screen, int x, int y, unsigned long delay) = nullptr;
    int (*button)(Display*, unsigned int button, int isPress, unsigned long delay) = nullptr;
};

const XTest& xtest() {
    static const XTest functions = [] {
        XTest loaded;
        if (void* library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL)) {
            loaded.motion = reinterpret_cast<decltype(loaded.motion)>(dlsym(library, "XTestFakeMotionEvent"));
            loaded.button = reinterpret_cast<decltype(loaded.button)>(dlsym(library, "XTestFakeButtonEvent"));
        }
        return loaded;
    }();
    return functions;
}

bool haveXTest() {
    return GDK_IS_X11_DISPLAY(gdk_display_get_default()) && xtest().motion && xtest().button;
}

class DocumentWindowPreviewTest : public DocumentWindowFixture {
protected:
    DocumentWindowPreviewTest() {
        DocumentWindowController::Dependencies dependencies;
        dependencies.application = application.get();
        dependencies.mainLoop = mainLoop;
        dependencies.defaults = defaults;
        dependencies.hasFinishedLaunching = [] { return true; };
        dependencies.snapshotCache = cache.get();
        dependencies.firstPaintGate = &gate;
        dependencies.noteRecentDocument = [this](const std::filesystem::path& url) { recents.push_back(url); };
        factory = std::make_unique<DocumentWindowControllerFactory>(std::move(dependencies));
    }

    std::shared_ptr<DocumentWindowController> show(const std::filesystem::path& file, int width = 1100) {
        auto window = makeWindow(file);
        if (!window) return nullptr;
        window->window().set_default_size(width, 720);
        window->present();
        if (!waitUntil([&] { return window->previewViewController().hasPaintedFirstDocument(); })) return nullptr;
        return window;
    }

    // A press and release of `button` at (x, y) of `widget`, through the X
    // server, as a pointer would.
    static void pressAt(DocumentWindowController& window, GtkWidget* widget, double x, double y, unsigned button) {
        GtkWidget* native = GTK_WIDGET(window.window().gobj());
        graphene_point_t from = GRAPHENE_POINT_INIT(float(x), float(y)), point;
        ASSERT_TRUE(gtk_widget_compute_point(widget, native, &from, &point));
        double surfaceX = 0, surfaceY = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(native), &surfaceX, &surfaceY);
        GdkDisplay* display = gdk_display_get_default();
        Display* xdisplay = gdk_x11_display_get_xdisplay(display);
        const Window xwindow = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(native)));
        XRaiseWindow(xdisplay, xwindow);
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(xdisplay, xwindow, DefaultRootWindow(xdisplay), int(point.x + surfaceX),
                              int(point.y + surfaceY), &rootX, &rootY, &child);
        xtest().motion(xdisplay, -1, rootX, rootY, 0);
        xtest().button(xdisplay, button, True, 0);
        xtest().button(xdisplay, button, False, 0);
        XFlush(xdisplay);
    }

    static std::string boxStates(DocumentWindowController& window) {
        return evaluate(window, "return Array.from(document.querySelectorAll('.task-list-item-checkbox'))"
                                ".map(b => (b.defaultChecked ? 'x' : '_') + (b.checked ? 'x' : '_')).join(' ');");
    }

    // The page has painted what it shows now and the window has drawn two
    // frames since, so a picture holds the current state (GTK draws nothing
    // for a window whose layout is still due).
    static bool settleAndSaveScreenshot(DocumentWindowController& window, const std::string& name) {
        evaluate(window, "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); return 0;");
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.window().gobj()));
        if (!clock) return false;
        const gint64 start = gdk_frame_clock_get_frame_counter(clock);
        return waitUntil(
            [&] {
                if (gdk_frame_clock_get_frame_counter(clock) < start + 2) {
                    gtk_widget_queue_draw(GTK_WIDGET(window.window().gobj()));
                    return false;
                }
                return saveScreenshot(window.window(), name);
            },
            10000);
    }

    std::vector<std::filesystem::path> recents;
};

// A byte-order mark, CRLF line endings, a quoted task and trailing text
// without a final line break: a write must keep every byte but the box's.
constexpr const char* kTasks = "\xEF\xBB\xBF# Tasks\r\n\r\n- [ ] first\r\n- [x] second\r\n\r\n> - [ ] quoted\r\ntrailing  ";

TEST_F(DocumentWindowPreviewTest, ClickingATaskBoxRewritesExactlyItsLine) {
    if (!haveXTest()) GTEST_SKIP() << "needs X11 with the XTEST extension";
    const auto file = dir.write("tasks.md", kTasks);
    auto window = show(file);
    ASSERT_TRUE(window);
    auto& web = window->previewViewController().webView();
    ASSERT_TRUE(waitUntil([&] {
        return evaluate(*window, "return document.querySelectorAll('.task-list-item-checkbox:enabled').length;") == "3";
    }));
    ASSERT_EQ(boxStates(*window), "\"__ xx __\"");

    const std::string rect = evaluate(*window, "const r = document.querySelectorAll('.task-list-item-checkbox')[2]"
                                               ".getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];");
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(rect.c_str(), "[%lf,%lf]", &x, &y), 2) << rect;
    pressAt(*window, web.widget(), x * web.pageZoom(), y * web.pageZoom(), 1);

    const std::string expected = "\xEF\xBB\xBF# Tasks\r\n\r\n- [ ] first\r\n- [x] second\r\n\r\n> - [x] quoted\r\ntrailing  ";
    EXPECT_TRUE(waitUntil([&] { return sorvane::test::readFile(file) == expected; }, 10000))
        << sorvane::test::readFile(file);
    // The page shows the stored state: the markup itself now has the box ticked.
    EXPECT_TRUE(waitUntil([&] { return boxStates(*window) == "\"__ xx xx\""; }, 10000)) << boxStates(*window);
    EXPECT_EQ(window->currentMarkdown(), std::string(expected).substr(3));
    EXPECT_TRUE(settleAndSaveScreenshot(*window, "document-window-task-box-ticked.png"));
}

TEST_F(DocumentWindowPreviewTest, AToggleThatCannotApplyWritesNothingAndShowsTheStoredState) {
    struct Case {
        const char* name;
        std::int64_t line;
        bool checked;
        /// Written behind the window's back before the toggle, when set.
        const char* changedOnDisk;
        /// The window has that text already, as its reload brings it, while
        /// the page still shows the one whose box was clicked.
        bool reloadArrived = false;
    };
    const Case cases[] = {
        {"a line without a box", 1, true, nullptr},
        {"a line past the end", 99, true, nullptr},
        {"a box already in that state", 4, true, nullptr},
        {"a file changed elsewhere", 3, true, "- [ ] first, edited elsewhere\n"},
        {"a box of the page before a reload", 3, true, "# Tasks\n\n- [ ] inserted above\n- [ ] first\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.write(std::string(c.name) + ".md", kTasks);
        auto window = show(file);
        ASSERT_TRUE(window);
        ASSERT_TRUE(waitUntil([&] { return boxStates(*window) == "\"__ xx __\""; }));
        const std::string onDisk = c.changedOnDisk ? c.changedOnDisk : kTasks;
        if (c.changedOnDisk) std::ofstream(file, std::ios::binary | std::ios::trunc) << c.changedOnDisk;
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);

        // As a click would leave it: the page ticked the box itself.
        evaluate(*window, "document.querySelectorAll('.task-list-item-checkbox')[0].checked = true; return 0;");
        // The reload comes after the page's script ran (which turns the main
        // loop), so that the page cannot have shown it by the toggle.
        if (c.reloadArrived) window->applyLoadedMarkdown(c.changedOnDisk, file);
        const auto generation = window->previewViewController().webView().renderGeneration();
        window->toggleTaskCheckbox(c.line, c.checked);

        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(sorvane::test::readFile(file), onDisk);
        EXPECT_GT(window->previewViewController().webView().renderGeneration(), generation);
        if (!c.changedOnDisk) {
            EXPECT_TRUE(waitUntil([&] { return boxStates(*window) == "\"__ xx __\""; }, 10000)) << boxStates(*window);
        }
        window->window().close();
        ASSERT_TRUE(waitUntil([&] { return !window->window().get_visible(); }));
    }
}

TEST_F(DocumentWindowPreviewTest, TheWheelOverTheMarginScrollsThePage) {
    if (!haveXTest()) GTEST_SKIP() << "needs X11 with the XTEST extension";
    std::string text = "# Long\n\n";
    for (int i = 0; i < 200; ++i) text += "Paragraph " + std::to_string(i) + ".\n\n";
    const auto file = dir.write("long.md", text);
    auto window = show(file, 1500);
    ASSERT_TRUE(window);
    auto& pane = window->previewViewController();
    ASSERT_TRUE(waitUntil([&] { return pane.webView().isPageReady(); }));
    GtkWidget* background = GTK_WIDGET(pane.view().gobj());
    ASSERT_TRUE(waitUntil([&] { return pane.view().get_width() > 0; }));
    const auto& frame = static_cast<DocumentBackgroundView&>(pane.view()).webViewFrame();
    ASSERT_GT(frame.x, 100) << "the page must be centred with a margin beside it";
    ASSERT_EQ(pane.webView().lastReportedScrollY(), 0);

    // Button 5 is one step of the wheel downwards.
    pressAt(*window, background, frame.x / 2.0, 300, 5);
    EXPECT_TRUE(waitUntil([&] { return pane.webView().lastReportedScrollY() > 0; }, 10000));
    EXPECT_TRUE(settleAndSaveScreenshot(*window, "document-window-wheel-over-margin.png"));
}

TEST_F(DocumentWindowPreviewTest, ARenamedFileKeepsItsWindow) {
    const auto before = dir.write("before.md", "# Before\n");
    auto window = show(before);
    ASSERT_TRUE(window);
    const auto after = dir / "after.md";
    std::filesystem::rename(before, after);

    ASSERT_TRUE(waitUntil([&] { return window->currentFileURL() == after; }, 10000));
    EXPECT_EQ(window->window().get_title(), "after.md");
    // The first show noted the file, the rename its new name.
    EXPECT_EQ(recents, (std::vector<std::filesystem::path>{before, after}));
    ASSERT_TRUE(window->previewViewController().exportSource());
    EXPECT_EQ(window->previewViewController().exportSource()->sourceURL, after);

    // The watcher moved with the file: a change there is shown, and a second
    // rename is followed too.
    std::ofstream(after, std::ios::binary | std::ios::trunc) << "# After\n";
    EXPECT_TRUE(waitUntil([&] { return window->currentMarkdown() == std::string("# After\n"); }, 10000));
    const auto last = dir / "last.md";
    std::filesystem::rename(after, last);
    EXPECT_TRUE(waitUntil([&] { return window->currentFileURL() == last; }, 10000));
    EXPECT_EQ(window->window().get_title(), "last.md");
    EXPECT_TRUE(window->window().get_visible());
    EXPECT_TRUE(settleAndSaveScreenshot(*window, "document-window-renamed.png"));
}

// A document of an opened project folder shows a picture kept in a sibling
// folder of that project.
TEST_F(DocumentWindowPreviewTest, APictureElsewhereInTheOpenProjectIsShown) {
    dir.write("images/dot.svg",
              "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'><rect width='40' height='30'/></svg>");
    const auto note = dir.write("notes/note.md", "# Note\n\n![dot](../images/dot.svg)\n");
    auto window = makeWindow(note);
    ASSERT_TRUE(window);
    window->openProjectFolder(dir.path());
    window->window().set_default_size(1100, 720);
    window->present();
    ASSERT_TRUE(waitUntil([&] { return window->previewViewController().hasPaintedFirstDocument(); }));
    EXPECT_TRUE(waitUntil(
        [&] {
            return evaluate(*window, "const i = document.querySelector('article img');"
                                     " return i ? i.complete : false;") == "true";
        },
        10000));
    EXPECT_EQ(evaluate(*window, "return document.querySelector('article img').naturalWidth;"), "40");
}

}  // namespace
}  // namespace sorvane::document::test
