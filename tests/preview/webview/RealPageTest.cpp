// The view with the application's own page builder: real Markdown, real
// renderer scripts.
#include "PreviewTestSupport.h"

#include "preview/webview/MarkdownPageRenderer.h"
#include "preview/webview/MarkdownWebView.h"

#include "support/TempDir.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace sorvane::preview {
namespace {

using RealPageTest = test::WebViewWindowFixture;

// Saves what the view shows (or its whole page) as test-artifacts/<name>.
void savePageSnapshot(WebKitWebView* webView, WebKitSnapshotRegion region, const std::string& name) {
    // Stays null until the callback stores the finished texture, and also when the snapshot fails,
    // so a failure ends the wait below by its timeout.
    GdkTexture* texture = nullptr;
    webkit_web_view_get_snapshot(
        webView, region, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            *static_cast<GdkTexture**>(data) = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (error) g_error_free(error);
        },
        &texture);
    ASSERT_TRUE(test::waitUntil([&] { return texture != nullptr; }));
    const std::filesystem::path folder = sorvane::test::binaryDirectory() / "test-artifacts";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(gdk_texture_save_to_png(texture, (folder / name).c_str()));
    g_object_unref(texture);
}

TEST_F(RealPageTest, AnInPlaceUpdateKeepsATypesetFormula) {
    MarkdownWebView& view = openView(markdownPageRenderer());
    auto page = [&](const std::string& expression) {
        return test::callAsync(view.webView(), "return " + expression + ";");
    };

    // Connected before the first load, so that this load is counted and the update has to leave
    // the count at 1.
    test::LoadCounter loads(view.webView());
    view.loadMarkdown("Before\n\n$$x^2+1$$\n\nAfter\n", std::nullopt, true);
    ASSERT_TRUE(test::waitUntil([&] { return replaced == 1; }));
    // Typesetting runs in the page, so the replaced count alone does not show that the formula is
    // there. An error object from callAsync does not equal true and just leads to another try.
    ASSERT_TRUE(test::waitUntil([&] { return page("!!document.querySelector('.math .katex')") == true; }, 15000));
    // The page keeps a reference to the formula's element for the identity check after the update.
    // The comma makes the expression yield true, since the element itself is of no use as JSON.
    page("(window.__formula = document.querySelector('.math .katex'), true)");

    view.loadMarkdown("Before\n\n$$x^2+1$$\n\nLater\n", std::nullopt, true);
    ASSERT_TRUE(test::waitUntil([&] { return replaced == 2; }));
    EXPECT_EQ(loads.started(), 1);
    EXPECT_EQ(page("document.querySelector('article').textContent.includes('Later')"), true);
    // Strict equality holds only for the very same element: a formula typeset again would be a new
    // one, and a page loaded anew would have lost window.__formula.
    EXPECT_EQ(page("document.querySelector('.math .katex') === window.__formula"), true);
}

TEST_F(RealPageTest, AWideTableIsBuiltOffTheMainThreadWhileTheLoopTurns) {
    MarkdownWebView& view = openView(markdownPageRenderer());

    // Thousands of columns: some 50 KB of text, yet 18,000 cells to build.
    constexpr int columns = 6000;
    std::string header = "|", rule = "|", row = "|";
    for (int i = 0; i < columns; ++i) {
        header += " h" + std::to_string(i) + " |";
        rule += "---|";
        row += " " + std::to_string(i) + " |";
    }
    const std::string markdown = "# Wide\n\n" + header + "\n" + rule + "\n" + row + "\n";

    int turns = 0;
    // The idle source runs when the loop has nothing more urgent, so its count shows that the main
    // thread was free at times while the table was on its way.
    const guint counter = g_idle_add(
        [](gpointer data) -> gboolean {
            ++*static_cast<int*>(data);
            return G_SOURCE_CONTINUE;
        },
        &turns);
    view.loadMarkdown(markdown, std::nullopt, true);
    // Asked for a synchronous render, yet nothing was applied on return.
    EXPECT_EQ(replaced, 0);
    EXPECT_FALSE(view.loadedFingerprint().has_value());
    ASSERT_TRUE(test::waitUntil([&] { return replaced == 1 && view.isPageReady(); }, 120000));
    g_source_remove(counter);
    EXPECT_GT(turns, 0);
    // Only the header row yields th elements, so their number shows that no column was cut off.
    EXPECT_EQ(test::callAsync(view.webView(), "return document.querySelectorAll('article th').length;"), columns);

    savePageSnapshot(view.webView(), WEBKIT_SNAPSHOT_REGION_VISIBLE, "preview-wide-table.png");
}

// The pictures beside a note, written as people write them: every one shows.
TEST_F(RealPageTest, PicturesBesideTheNoteShowWhateverTheirNames) {
    struct PictureCase {
        const char* file;         // the picture's name in the note's folder
        const char* destination;  // as the note writes it
    };
    // A destination in angle brackets may hold spaces. A number sign is written as %23 because it
    // would otherwise begin a fragment, so a%23b.png must reach the file a#b.png. The bare percent
    // signs in raw 100%.png and 50% off.png begin no valid escape and must survive as they are.
    const PictureCase cases[] = {
        {"my pic.png", "<my pic.png>"},
        {"图片.png", "图片.png"},
        {"100%.png", "100%25.png"},
        {"raw 100%.png", "<raw 100%.png>"},
        {"50% off.png", "<50% off.png>"},
        {"a#b.png", "a%23b.png"},
        {"pics/in sub.png", "pics/in%20sub.png"},
    };
    sorvane::test::TempDir dir("real-page-pictures");
    const auto pixel = sorvane::test::sourceDirectory() / "tests/export/core/fixtures/pixel.png";
    std::string markdown = "# Pictures\n\n";
    for (const PictureCase& c : cases) {
        std::filesystem::create_directories((dir.path() / c.file).parent_path());
        std::filesystem::copy_file(pixel, dir.path() / c.file);
        // The alt text repeats the file name and serves as the key under which the width is looked
        // up.
        markdown += std::string("![") + c.file + "](" + c.destination + ")\n\n";
    }

    MarkdownWebView& view = openView(markdownPageRenderer());
    view.loadMarkdown(markdown, dir.path(), true);
    ASSERT_TRUE(test::waitUntil([&] { return replaced == 1 && view.isPageReady(); }, 30000));
    const auto widths = [&] {
        // decode() settles once a picture has loaded or failed. The catch keeps one broken picture
        // from rejecting the whole query; its width is then reported as 0.
        return test::callAsync(view.webView(),
                               "const images = [...document.querySelectorAll('article img')];"
                               "await Promise.all(images.map((image) => image.decode().catch(() => null)));"
                               "return Object.fromEntries(images.map((image) => [image.alt, image.naturalWidth]));");
    };
    const nlohmann::json shown = widths();
    // The fixture is expected to be 8 pixels wide. A 0 means that the picture did not load, and -1
    // that the page has no picture with this alt text.
    for (const PictureCase& c : cases) EXPECT_EQ(shown.value(c.file, -1), 8) << c.file << " in " << shown;

    savePageSnapshot(view.webView(), WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT, "preview-picture-names.png");
}

// A reader who scrolled to a paragraph finds it still at the top of the view
// after the text flows anew: a narrower or wider window, another zoom.
TEST_F(RealPageTest, TheParagraphAtTheTopStaysThereWhenTheTextFlowsAnew) {
    struct ReflowCase {
        const char* name;
        int paragraph;  // scrolled to the top of the view before the change
        int width;      // of the window afterwards
        double zoom;    // of the page afterwards
    };
    // Each case starts from the window and zoom left by the one before: 800 to 360, then 700, then
    // 420. The two zoom cases keep the width at 420, so only the zoom moves the text.
    const ReflowCase cases[] = {
        {"narrower", 60, 360, 1.0},
        {"wider", 90, 700, 1.0},
        {"narrower-again", 30, 420, 1.0},
        {"zoomed-in", 110, 420, 1.5},
        {"zoomed-out", 140, 420, 1.0},
    };
    std::string markdown = "# Reflow\n\n";
    for (int i = 0; i < 200; ++i) {
        markdown += "Paragraph " + std::to_string(i) + ":";
        for (int w = 0; w < 40; ++w) markdown += " word" + std::to_string(w);
        markdown += "\n\n";
    }
    MarkdownWebView& view = openView(markdownPageRenderer());
    int scrolls = 0;
    view.scrollDidChange = [&] { ++scrolls; };
    view.loadMarkdown(markdown, std::nullopt, true);
    ASSERT_TRUE(test::waitUntil([&] { return replaced == 1 && view.isPageReady(); }, 30000));
    const auto page = [&](const std::string& body) { return test::callAsync(view.webView(), body); };
    // Two frames give pending layout and scroll corrections time to run before the positions are
    // read.
    const std::string afterTwoFrames =
        "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));";
    // Returns three numbers in CSS pixels: the paragraph's distance from the top of the view, its
    // line height and the width of the view.
    const auto paragraphTop = [&](int index) {
        return page(afterTwoFrames + "const p = document.querySelectorAll('article p')[" + std::to_string(index) +
                    "]; return [p.getBoundingClientRect().top, parseFloat(getComputedStyle(p).lineHeight), "
                    "window.innerWidth];");
    };

    for (const ReflowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = scrolls;
        // The rectangle's top is relative to the view, so scrollY is added to get a position in
        // the document. Instant scrolling avoids an animation still running when the window
        // changes.
        page("const p = document.querySelectorAll('article p')[" + std::to_string(c.paragraph) +
             "]; window.scrollTo({ top: p.getBoundingClientRect().top + window.scrollY, behavior: 'instant' }); "
             "return null;");
        // The scroll has to be reported before the text flows anew; otherwise the change could
        // come before the view knows which paragraph is at the top.
        ASSERT_TRUE(test::waitUntil([&] { return scrolls > before; }));
        const double widthBefore = paragraphTop(c.paragraph)[2].get<double>();
        gtk_window_set_default_size(GTK_WINDOW(window), c.width, 600);
        if (c.zoom != view.pageZoom()) view.setPageZoom(c.zoom, false, true);
        // The width in CSS pixels also changes with the zoom: at 420 pixels, going from 1.0 to 1.5
        // gives about 280. One condition thus serves for both kinds of change.
        ASSERT_TRUE(test::waitUntil([&] { return paragraphTop(c.paragraph)[2].get<double>() != widthBefore; }));
        const nlohmann::json after = paragraphTop(c.paragraph);
        // The paragraph may be off by less than one line in either direction: with a line height
        // of 24, a top of -10 passes and one of 30 does not.
        EXPECT_LT(std::abs(after[0].get<double>()), after[1].get<double>())
            << "paragraph " << c.paragraph << " stands " << after[0] << " px from the top at width " << after[2];

        savePageSnapshot(view.webView(), WEBKIT_SNAPSHOT_REGION_VISIBLE, std::string("preview-reflow-") + c.name + ".png");
    }
}

// Diagrams already drawn follow a switch of the appearance, whether the page
// follows the desktop's scheme (Automatic) or the preview is loaded anew after
// a chosen light or dark appearance.
TEST_F(RealPageTest, DrawnDiagramsFollowTheAppearanceSwitch) {
    struct SwitchCase {
        const char* name;
        bool dark;      // the scheme switched to
        bool reloads;   // the application loads the preview anew
        const char* drawn;  // what every diagram shows afterwards
    };
    // Dark and light alternate, beginning from the light state set below, so each case is a real
    // change. The first two keep the loaded page, the last two load it anew.
    const SwitchCase cases[] = {
        {"desktop-dark", true, false, "dark light-text"},
        {"desktop-light", false, false, "default dark-text"},
        {"chosen-dark", true, true, "dark light-text"},
        {"chosen-light", false, true, "default dark-text"},
    };
    const auto preferDark = [](bool dark) {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    };
    preferDark(false);
    MarkdownWebView& view = openView(markdownPageRenderer());
    view.loadMarkdown("# Diagrams\n\n```mermaid\ngraph LR\n  A[Write] --> B[Read]\n```\n\n"
                      "```mermaid\ngraph TD\n  C[Left] --> D{Right?}\n```\n",
                      std::nullopt, true);
    ASSERT_TRUE(test::waitUntil([&] { return replaced == 1 && view.isPageReady(); }, 30000));
    // The theme each diagram was drawn with, and whether its labels are light.
    const auto drawn = [&] {
        // A page without the __shownBefore mark counts as fresh. Brightness is a weighted sum on
        // the 0 to 255 scale: rgb(204, 204, 204) gives 204 and counts as light, rgb(51, 51, 51)
        // gives 51 and counts as dark.
        return test::callAsync(view.webView(), R"JS(
            return {
              fresh: !window.__shownBefore,
              dark: matchMedia('(prefers-color-scheme: dark)').matches,
              figures: [...document.querySelectorAll('article .mermaid')].map((node) => {
                const label = node.querySelector('svg .nodeLabel');
                if (!label) return 'not drawn';
                const [r, g, b] = getComputedStyle(label).color.match(/[\d.]+/g).map(Number);
                const light = 0.2126 * r + 0.7152 * g + 0.0722 * b > 128;
                return node.getAttribute('data-mm-theme') + (light ? ' light-text' : ' dark-text');
              }),
            };)JS");
    };
    const auto everyFigureShows = [](const nlohmann::json& state, const std::string& wanted) {
        // An error object has no figures, and an empty list would pass the loop below, hence the
        // check for exactly two.
        if (!state.contains("figures") || state["figures"].size() != 2) return false;
        for (const auto& figure : state["figures"])
            if (figure != wanted) return false;
        return true;
    };
    nlohmann::json state;
    ASSERT_TRUE(test::waitUntil([&] { return everyFigureShows(state = drawn(), "default dark-text"); }, 60000)) << state;

    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A page loaded anew must draw its diagrams itself: the one before
        // it is marked so that it cannot answer for it.
        if (c.reloads) test::callAsync(view.webView(), "window.__shownBefore = true; return null;");
        preferDark(c.dark);
        if (c.reloads) view.forceFullReload();
        // Each call also refreshes state, which the conditions and failure messages below read.
        const auto current = [&] { return (state = drawn()).value("fresh", false); };
        ASSERT_TRUE(test::waitUntil(current, 30000)) << state;
        // This wait tells an engine that ignores the setting from diagrams that fail to follow it:
        // the first skips the test, the second fails it below. A missing dark value is replaced by
        // the opposite of the wanted one and so does not count as a match.
        if (!test::waitUntil([&] { return current() && state.value("dark", !c.dark) == c.dark; }, 10000)) {
            // The setting belongs to the whole process. The skip may leave the loop with dark
            // switched on, which later tests would inherit.
            preferDark(false);
            GTEST_SKIP() << "this engine does not follow the GTK dark setting";
        }
        EXPECT_TRUE(test::waitUntil([&] { return everyFigureShows(state = drawn(), c.drawn); }, 60000)) << state;
        if (!c.dark) continue;
        // The page is transparent; the window paints its dark colour behind it.
        test::callAsync(view.webView(),
                        "document.documentElement.style.background = '#1e1e1e';"
                        "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));"
                        "return null;");
        savePageSnapshot(view.webView(), WEBKIT_SNAPSHOT_REGION_VISIBLE, std::string("preview-mermaid-") + c.name + ".png");
        // The inline background would otherwise stay for the next case, which may keep this page.
        test::callAsync(view.webView(), "document.documentElement.style.background = ''; return null;");
    }
    preferDark(false);
}

// A diagram Mermaid cannot read shows the reader its source, not a picture
// of an error; the diagrams after it are drawn as usual.
TEST_F(RealPageTest, ADiagramMermaidCannotReadShowsItsSource) {
    struct BrokenCase {
        const char* name;
        const char* source;
    };
    // The markup case holds a tag, an ampersand and a quote, so its source comes back intact only
    // if it is shown as text and not parsed as HTML.
    const BrokenCase cases[] = {
        {"unclosed-label", "graph LR\n  A[Write --> B[Read"},
        {"unknown-kind", "notadiagram of anything"},
        {"markup", "graph LR\n  A[<b>x</b> --> & \"q\""},
    };
    std::string markdown = "# Broken\n\n";
    for (const BrokenCase& c : cases) markdown += std::string("```mermaid\n") + c.source + "\n```\n\n";
    markdown += "```mermaid\ngraph LR\n  X[Fine] --> Y[Drawn]\n```\n";

    MarkdownWebView& view = openView(markdownPageRenderer());
    view.loadMarkdown(markdown, std::nullopt, true);
    ASSERT_TRUE(test::waitUntil([&] { return replaced == 1 && view.isPageReady(); }, 30000));
    const auto figures = [&] {
        return test::callAsync(view.webView(), R"JS(
            return [...document.querySelectorAll('article .mermaid-figure')].map((figure) => {
              const node = figure.querySelector('.mermaid');
              return {
                error: figure.classList.contains('mermaid-error'),
                drawn: !!node.querySelector('svg'),
                text: node.textContent.trim(),
                // The source's lines fit in what the figure shows of them.
                shown: node.getBoundingClientRect().height > 0 &&
                       figure.querySelector('.mermaid-stage').getBoundingClientRect().height >=
                           node.getBoundingClientRect().height,
              };
            });)JS");
    };
    nlohmann::json shown;
    // The working diagram comes last in the queue.
    ASSERT_TRUE(test::waitUntil([&] {
        shown = figures();
        return shown.is_array() && shown.size() == 4 && shown[3].value("drawn", false);
    }, 60000)) << shown;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Each fallback value is the opposite of what is expected, so a missing field fails the
        // check instead of passing it.
        EXPECT_EQ(shown[i].value("error", false), true) << shown[i];
        EXPECT_EQ(shown[i].value("drawn", true), false) << shown[i];
        EXPECT_EQ(shown[i].value("text", ""), cases[i].source) << shown[i];
        EXPECT_EQ(shown[i].value("shown", false), true) << shown[i];
    }
    EXPECT_EQ(shown[3].value("error", true), false);

    savePageSnapshot(view.webView(), WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT, "preview-mermaid-broken.png");

    // An edit elsewhere leaves them as they are: Mermaid is not asked again
    // to read what it could not read.
    test::callAsync(view.webView(), R"JS(
        window.__runs = 0;
        window.__drains = 0;
        const run = window.mermaid.run;
        window.mermaid.run = function () { window.__runs++; return run.apply(this, arguments); };
        addEventListener('velmora-mermaid-rendered', () => { window.__drains++; });
        return null;)JS");
    // The counters live in the page's window object. Were the page loaded anew, __drains would be
    // undefined and the wait for it would time out, so passing it also shows an in-place update.
    view.loadMarkdown(markdown + "\nA paragraph added below.\n", std::nullopt, true);
    ASSERT_TRUE(test::waitUntil([&] { return replaced == 2; }, 30000));
    // Zero runs would prove nothing while the diagrams still wait their turn, so the page must
    // first report a finished round.
    ASSERT_TRUE(test::waitUntil([&] {
        return test::callAsync(view.webView(), "return window.__drains > 0;") == true;
    }, 30000));
    EXPECT_EQ(test::callAsync(view.webView(), "return window.__runs;"), 0);
    shown = figures();
    ASSERT_EQ(shown.size(), 4u) << shown;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].name) + " after the edit");
        EXPECT_EQ(shown[i].value("error", false), true) << shown[i];
        EXPECT_EQ(shown[i].value("text", ""), cases[i].source) << shown[i];
    }

    // Mending the first one draws it; breaking the last one shows its source.
    std::string edited = markdown;
    // The lengths 18 and 20 are those of the searched texts and have to change with them. The
    // second search runs on the string already edited, so the two characters added by the first do
    // not matter.
    edited.replace(edited.find("A[Write --> B[Read"), 18, "A[Write] --> B[Read]");
    edited.replace(edited.find("X[Fine] --> Y[Drawn]"), 20, "X[Fine --> Y[Drawn]");
    view.loadMarkdown(edited, std::nullopt, true);
    ASSERT_TRUE(test::waitUntil([&] { return replaced == 3; }, 30000));
    // The two outer figures swap roles: the first must now hold a drawing, and the last must carry
    // the error mark and its own source instead of the earlier drawing.
    EXPECT_TRUE(test::waitUntil([&] {
        shown = figures();
        return shown.is_array() && shown.size() == 4 && shown[0].value("drawn", false) &&
               shown[3].value("error", false) && shown[3].value("text", "") == "graph LR\n  X[Fine --> Y[Drawn]";
    }, 60000)) << shown;
}

}  // namespace
}  // namespace sorvane::preview
