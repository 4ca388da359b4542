/*
 * Drives a real MarkdownWebView in a window, with a stub in place of the page renderer, and looks
 * at the outcome from both sides: the view's own state and callbacks, and JavaScript run inside
 * the page. A load request is rendered on the calling thread or on a worker, then shown by a full
 * load or by an in-place update. Most of this happens asynchronously, so the tests wait for a
 * condition before they check it. LoadCounter tells full loads from in-place updates, and the
 * fixture's settings, popups and main loop are set before the view is opened where a test replaces
 * them.
 */
#include "PreviewTestSupport.h"

#include "preview/webview/HostBridge.h"
#include "preview/webview/MarkdownWebView.h"
#include "preview/core/TextSizeSetting.h"
#include "support/TempDir.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <sys/stat.h>

#include <fstream>

namespace sorvane::preview {
namespace {

namespace fs = std::filesystem;

// A 1×1 PNG.
const std::string kPixelPNG(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9c" "c\xf8\xcf"
    "\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xae" "B`\x82",
    70);

// Holds the stub renderer and the helpers shared by the tests below. The view, the replaced
// counter, the defaults and the popups come from the base fixture.
class MarkdownWebViewTest : public test::WebViewWindowFixture {
protected:
    MarkdownWebView& makeView(bool warmUp = false, fs::path vendorFolder = {}) {
        return openView(renderer.asRenderer(), warmUp, std::move(vendorFolder));
    }

    bool waitReady() { return test::waitUntil([this] { return view->isPageReady(); }); }

    // The text is placed after "return", so it must be a single expression. Callers that need a
    // side effect wrap it as (effect, value), which also gives a result that can be turned into
    // JSON.
    nlohmann::json page(const std::string& expression) {
        return test::callAsync(view->webView(), "return " + expression + ";");
    }

    // Takes the counter before the request, since a synchronous render may make progress inside
    // loadMarkdown. Readiness alone is not enough: the previous page may still be ready when the
    // new text is asked for.
    void loadAndWait(const std::string& markdown, std::optional<fs::path> base = std::nullopt) {
        int before = replaced;
        view->loadMarkdown(markdown, std::move(base), true);
        ASSERT_TRUE(test::waitUntil([&] { return replaced > before && view->isPageReady(); }));
    }

    platform::UserDefaults* storedDefaults() { return defaults.get(); }

    test::StubPageRenderer renderer;
};

// ---- Rendering on the main thread or in the background ---------------------

struct SynchronousCase {
    std::string name;
    std::string markdown;
    // Passed as the last argument of loadMarkdown. It is only a wish: the synchronous field says
    // whether the render is really expected on the calling thread.
    bool requested;
    bool synchronous;
};

// The two tags take 3 + 4 = 7 bytes, so the result is exactly the asked size: 262144 gives 262137
// letters. The argument must be at least 7, or the unsigned subtraction wraps round.
std::string paragraphOfBytes(std::size_t bytes) { return "<p>" + std::string(bytes - 7, 'a') + "</p>"; }

// The base fixture is already a gtest Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SynchronousRenderTest : public MarkdownWebViewTest, public ::testing::WithParamInterface<SynchronousCase> {};

TEST_P(SynchronousRenderTest, OnlyUpToTheLimitAndOnlyWhenAsked) {
    makeView();
    const auto& row = GetParam();
    view->loadMarkdown(row.markdown, std::nullopt, row.requested);
    // A synchronous render has been applied (a load started) before the call returns.
    EXPECT_EQ(view->loadedFingerprint().has_value(), row.synchronous);
    // A worker's result is applied later from the main loop, so both the renderer call and the
    // fingerprint are waited for. The thread check below then tells which way the render went.
    ASSERT_TRUE(test::waitUntil([&] { return renderer.displayCalls() == 1 && view->loadedFingerprint(); }));
    EXPECT_EQ(renderer.calls().front().thread == std::this_thread::get_id(), row.synchronous);
    EXPECT_TRUE(waitReady());
}

// Each cell adds 4 bytes, so 15000 cells make 1 + 60000 + 1 = 60002 bytes. That is far below the
// 262144 limit, so only the number of cells can send this row to the worker.
std::string tableRowOfCells(int cells) {
    std::string row = "|";
    for (int i = 0; i < cells; ++i) row += " a |";
    return row + "\n";
}

// 5000 definitions come to 68890 bytes, again well under the byte limit, so it is their count that
// matters.
std::string footnoteDefinitions(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "[^" + std::to_string(i) + "]: note\n";
    return text;
}

// Small texts whose shape makes the page slow to build go to the worker.
INSTANTIATE_TEST_SUITE_P(Table, SynchronousRenderTest,
                         ::testing::Values(SynchronousCase{"atTheLimit", paragraphOfBytes(262144), true, true},
                                           SynchronousCase{"oneByteOver", paragraphOfBytes(262145), true, false},
                                           SynchronousCase{"smallButNotAsked", paragraphOfBytes(100), false, false},
                                           SynchronousCase{"ordinaryTable", tableRowOfCells(60) + tableRowOfCells(60),
                                                           true, true},
                                           SynchronousCase{"rowOfThousandsOfCells", tableRowOfCells(15000), true, false},
                                           SynchronousCase{"thousandsOfFootnotes", footnoteDefinitions(5000), true,
                                                           false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(MarkdownWebViewTest, OfTwoBackgroundRendersOnlyTheNewerIsApplied) {
    makeView();
    test::LoadCounter loads(view->webView());
    std::promise<void> releaseFirst;
    // Holds the first render inside the renderer until the promise is set. The second must be able
    // to finish meanwhile, or the wait for a ready page below would time out.
    renderer.gate("<p>first</p>", releaseFirst.get_future().share());
    view->loadMarkdown("<p>first</p>", std::nullopt, false);
    view->loadMarkdown("<p>second</p>", std::nullopt, false);
    ASSERT_TRUE(waitReady());
    releaseFirst.set_value();
    ASSERT_TRUE(test::waitUntil([&] { return renderer.displayCalls() == 2; }));
    finishBackgroundRenders();  // the first result comes back and must be dropped
    EXPECT_EQ(loads.started(), 1);
    EXPECT_EQ(page("document.querySelector('article').textContent"), "second");
    // Both requests took a generation, including the one whose result was dropped.
    EXPECT_EQ(view->renderGeneration(), 2u);
}

// ---- In-place updates --------------------------------------------------------

TEST_F(MarkdownWebViewTest, AnInPlaceUpdateKeepsARenderedFormula) {
    makeView();
    test::LoadCounter loads(view->webView());
    const std::string formula = "<p class=\"math\" data-source-line=\"3\">x^2+1</p>";
    loadAndWait("<p data-source-line=\"1\">before</p>" + formula);
    ASSERT_TRUE(test::waitUntil([&] { return page("window.__mathRenders") == 1; }, 10000))
        << page("String(window.katex)");
    ASSERT_EQ(page("!!document.querySelector('.math .katex')"), true);
    // Keeps the rendered node on the window so that the later === can prove it is the very same
    // element, not an equal one rendered again. A full load would also lose this variable.
    page("(window.__formula = document.querySelector('.math .katex'), true)");

    int before = replaced;
    // Only the first paragraph differs. The formula's source is the same in both texts, which is
    // what lets its finished rendering stay.
    view->loadMarkdown("<p data-source-line=\"1\">after</p>" + formula, std::nullopt, true);
    ASSERT_TRUE(test::waitUntil([&] { return replaced > before; }));
    EXPECT_EQ(loads.started(), 1) << "no full load";
    EXPECT_EQ(page("document.querySelector('p').textContent"), "after");
    EXPECT_EQ(page("document.querySelector('.math .katex') === window.__formula"), true);
    EXPECT_EQ(page("window.__mathRenders"), 1);
}

TEST_F(MarkdownWebViewTest, NewRenderersLoadTheWholePage) {
    makeView();
    test::LoadCounter loads(view->webView());
    loadAndWait("<p>plain</p>");
    EXPECT_FALSE(view->lastDisplayMayChangeAfterFirstPaint());
    // The first page was loaded without the math renderer, so this text cannot be put into it and
    // a second full load is needed.
    loadAndWait("<p>x</p><p class=\"math\">y</p>");
    EXPECT_EQ(loads.started(), 2);
    EXPECT_TRUE(view->loadedFingerprint()->math);
    // Fewer renderers than loaded: in place, fingerprint kept.
    int before = replaced;
    // This text needs no math, but the page still has that renderer loaded. The fingerprint
    // describes the page, not the latest text, so math stays true.
    view->loadMarkdown("<p>pic <IMG src=\"none.png\"></p>", std::nullopt, true);
    ASSERT_TRUE(test::waitUntil([&] { return replaced > before; }));
    EXPECT_EQ(loads.started(), 2);
    EXPECT_TRUE(view->loadedFingerprint()->math);
    EXPECT_TRUE(view->lastDisplayMayChangeAfterFirstPaint()) << "an upper-case image tag counts";
}

TEST_F(MarkdownWebViewTest, TheWarmUpPageTakesTheFirstDocumentInPlace) {
    makeView(true);
    ASSERT_TRUE(waitReady());
    EXPECT_EQ(renderer.calls().front().label, "warmup");
    // Created after the warm-up page is ready, so its load is not counted and the expected number
    // is 0.
    test::LoadCounter loads(view->webView());
    int before = replaced;
    view->loadMarkdown("<p>first document</p>", std::nullopt, true);
    ASSERT_TRUE(test::waitUntil([&] { return replaced > before; }));
    EXPECT_EQ(loads.started(), 0);
    EXPECT_EQ(page("document.querySelector('article').textContent"), "first document");
    EXPECT_EQ(page("document.querySelector('article').getAttribute('data-warmup')"), nullptr);
}

TEST_F(MarkdownWebViewTest, ADocumentRequestedBeforeTheWarmUpIsBuiltWins) {
    std::promise<void> releaseWarmUp;
    renderer.gate("", releaseWarmUp.get_future().share());
    makeView(true);
    test::LoadCounter loads(view->webView());
    // Makes sure the warm-up render has really begun and is held at the gate before the document
    // is requested; otherwise the two would not overlap.
    ASSERT_TRUE(test::waitUntil([&] { return !renderer.calls().empty(); }));
    loadAndWait("<p>real</p>");
    releaseWarmUp.set_value();
    finishBackgroundRenders();
    EXPECT_EQ(loads.started(), 1) << "the warm-up page is never loaded";
    EXPECT_EQ(page("document.querySelector('article').textContent"), "real");
}

// ---- Web process termination --------------------------------------------------

TEST_F(MarkdownWebViewTest, ReloadsAfterTheWebProcessDiesAtMostOncePerFiveSeconds) {
    auto& loop = test::manualClockMainLoop();
    // Set before makeView so that the view is opened with the hand-driven loop.
    mainLoop = &loop;
    // Timers may already be pending on this loop, so later checks compare against this number
    // instead of zero.
    const auto pendingBefore = loop.clock().pendingTimers();
    makeView();
    loadAndWait("<p>survivor</p>");
    webkit_web_view_terminate_web_process(view->webView());
    // The first death is answered at once: a second display render, with no clock advance needed.
    ASSERT_TRUE(test::waitUntil([&] { return renderer.displayCalls() == 2 && view->isPageReady(); }));
    EXPECT_EQ(page("document.querySelector('article').textContent"), "survivor");

    // A second death inside the window waits; a new document cancels the wait.
    webkit_web_view_terminate_web_process(view->webView());
    ASSERT_TRUE(test::waitUntil([&] { return loop.clock().pendingTimers() == pendingBefore + 1; }))
        << "the reload is put off";
    // Manual time has not moved since the first reload, so the put-off one is due after the full
    // 5000 ms. This stops one millisecond short, and the page must still be down.
    loop.clock().advance(std::chrono::milliseconds(4999), [] { drainMainContext(); });
    drainMainContext();
    EXPECT_FALSE(view->isPageReady());
    EXPECT_EQ(renderer.displayCalls(), 2u);
    loadAndWait("<p>newer</p>");
    EXPECT_EQ(loop.clock().pendingTimers(), pendingBefore) << "the new document cancels the put-off reload";
    // Goes well past the moment the cancelled reload was due. The render count stays at 3: the
    // first load, the reload after the first death, and the newer document.
    loop.clock().advance(std::chrono::seconds(10), [] { drainMainContext(); });
    finishBackgroundRenders();
    EXPECT_EQ(renderer.displayCalls(), 3u);
    EXPECT_EQ(page("document.querySelector('article').textContent"), "newer");
}

// ---- Assets ---------------------------------------------------------------------

class MarkdownWebViewAssetTest : public MarkdownWebViewTest {
protected:
    void SetUp() override {
        MarkdownWebViewTest::SetUp();
        dir.write("doc/pic.png", kPixelPNG);
        // Lies next to the document folder, not in it, so that a ../ path has a real file to reach
        // for.
        dir.write("secret.txt", "secret");
        // Opening a pipe for reading normally blocks until a writer appears, and none ever does
        // here. A request for it must fail instead of hanging.
        ASSERT_EQ(mkfifo((dir / "doc/pipe.png").c_str(), 0600), 0);
        fs::create_directories(dir / "Vendor/KaTeX");
        fs::create_directories(dir / "Vendor/KaTeX/fonts");
        const fs::path installed = sorvane::test::resourceDirectory() / "Vendor/KaTeX";
        // The library is copied into the temporary folder because one test overwrites the script;
        // the installed file must stay as it is.
        fs::copy_file(installed / "katex.min.js", dir / "Vendor/KaTeX/katex.min.js");
        fs::copy_file(installed / "fonts/KaTeX_Main-Regular.woff2", dir / "Vendor/KaTeX/fonts/KaTeX_Main-Regular.woff2");
    }

    // Gives status, type and size on success, or an object with "failed" when the fetch throws, so
    // refusals can be checked as plain data. The URL is put between single quotes and must not
    // contain one.
    nlohmann::json fetch(const std::string& url) {
        return test::callAsync(view->webView(),
                               "try { const r = await fetch('" + url +
                                   "'); const b = await r.blob();"
                                   " return { status: r.status, type: b.type, size: b.size }; }"
                                   " catch (e) { return { failed: String(e) }; }");
    }

    sorvane::test::TempDir dir{"webview-assets"};
};

TEST_F(MarkdownWebViewAssetTest, ServesDocumentFilesAndRefusesTheRest) {
    makeView(false, dir / "Vendor");
    loadAndWait("<p><img id=\"pic\" src=\"pic.png\"></p>", dir / "doc");
    ASSERT_TRUE(test::waitUntil([&] { return page("document.getElementById('pic').complete") == true; }));
    // The complete flag is also true for an image that failed to load; a natural width of 1 proves
    // that the picture was decoded.
    EXPECT_EQ(page("document.getElementById('pic').naturalWidth"), 1);

    auto picture = fetch("pic.png");
    EXPECT_EQ(picture["type"], "image/png") << picture;
    EXPECT_EQ(picture["size"], kPixelPNG.size()) << picture;

    // With /dev as the library root, /dev/zero lies under that root and must still be refused.
    // Reading it would never come to an end.
    view->assetScheme().setLibraryRoot(fs::path("/dev"));
    for (std::string refused : {std::string("../secret.txt"), std::string("pipe.png"), std::string("md-asset:///dev/zero"),
                                std::string("md-asset:///etc/passwd")}) {
        auto answer = fetch(refused);
        EXPECT_TRUE(answer.contains("failed")) << refused << ": " << answer;
    }
    // Nothing above blocked the requests behind it.
    EXPECT_EQ(fetch("pic.png")["size"], kPixelPNG.size());
}

TEST_F(MarkdownWebViewAssetTest, ServesAPageLibraryFromMemoryTheSecondTime) {
    makeView(false, dir / "Vendor");
    loadAndWait("<p>x</p>");
    auto first = fetch("md-asset:///__vendor/katex.min.js");
    // The lower bound keeps the size comparison below meaningful: the file is about to be replaced
    // by the 7 bytes of "changed", which could not pass for the library.
    ASSERT_GT(first["size"].get<int>(), 1000) << first;
    EXPECT_EQ(first["type"], "application/javascript");
    { std::ofstream(dir / "Vendor/KaTeX/katex.min.js", std::ios::trunc) << "changed"; }
    EXPECT_EQ(fetch("md-asset:///__vendor/katex.min.js")["size"], first["size"]);
    EXPECT_TRUE(fetch("md-asset:///__vendor/unknown.js").contains("failed"));
    EXPECT_EQ(fetch("md-asset:///__vendor/fonts/KaTeX_Main-Regular.woff2")["type"], "font/woff2");
}

// ---- Page bridge ---------------------------------------------------------------

TEST_F(MarkdownWebViewTest, HeightReportsReachTheHostInViewPoints) {
    makeView();
    std::vector<double> heights;
    view->heightDidChange = [&](double height) { heights.push_back(height); };
    std::string tall;
    for (int i = 0; i < 200; ++i) tall += "<p>line</p>";
    loadAndWait(tall);
    ASSERT_TRUE(test::waitUntil([&] { return !heights.empty() && heights.back() > 2000; }))
        << (heights.empty() ? 0 : heights.back());

    // From here to the checks the main loop is not run, so the page's own height reports cannot
    // mix with the one sent by hand.
    heights.clear();
    view->setPageZoom(1.25, false, false);
    // The height is rounded up before the zoom is applied: 812.2 becomes 813, and 813 × 1.25 =
    // 1016.25. Scaling first would give 1015.25.
    view->handleScriptMessage({{"kind", "height"}, {"value", 812.2}});
    EXPECT_EQ(view->lastReportedDocumentHeight(), 813);
    ASSERT_EQ(heights.size(), 1u);
    EXPECT_DOUBLE_EQ(heights.front(), 1016.25);
}

TEST_F(MarkdownWebViewTest, BridgeDispatchesCheckedMessagesToTheCallbacks) {
    makeView();
    std::vector<std::pair<std::int64_t, bool>> boxes;
    int scrolls = 0;
    std::vector<ScrollCommand> commands;
    view->taskCheckboxToggled = [&](std::int64_t line, bool checked) { boxes.emplace_back(line, checked); };
    view->scrollDidChange = [&] { ++scrolls; };
    view->scrollCommandRequested = [&](ScrollCommand command) { commands.push_back(command); };

    // Good and bad messages are mixed on purpose. The second has its flag as text and the fourth
    // an unknown command, so each list below must hold one entry, not two.
    view->handleScriptMessage({{"kind", "taskCheckbox"}, {"line", 3}, {"checked", true}});
    view->handleScriptMessage({{"kind", "taskCheckbox"}, {"line", 3}, {"checked", "true"}});
    view->handleScriptMessage({{"kind", "scrollPosition"}, {"value", 40}});
    view->handleScriptMessage({{"kind", "scroll"}, {"value", "top"}});
    view->handleScriptMessage({{"kind", "scroll"}, {"value", "lineUp"}});
    view->handleScriptMessage({{"kind", "mermaidHover"}, {"value", 1}});
    EXPECT_EQ(boxes, (std::vector<std::pair<std::int64_t, bool>>{{3, true}}));
    EXPECT_EQ(view->lastReportedScrollY(), 40);
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(commands, std::vector<ScrollCommand>{ScrollCommand::lineUp});
    EXPECT_TRUE(view->isPointerOverMermaidFigure());
    view->loadMarkdown("<p>x</p>", std::nullopt, true);
    EXPECT_FALSE(view->isPointerOverMermaidFigure()) << "every load request clears it";
}

TEST_F(MarkdownWebViewTest, PageMessagesArriveThroughTheNamedHandlerOnly) {
    makeView();
    std::vector<std::int64_t> lines;
    view->taskCheckboxToggled = [&](std::int64_t line, bool) { lines.push_back(line); };
    loadAndWait("<p>x</p>");
    // Goes through the page's real message handler instead of calling handleScriptMessage.
    // Delivery is asynchronous, hence the wait.
    page("(window.webkit.messageHandlers.velmoraHost.postMessage({kind: 'taskCheckbox', line: 7, checked: false}), 1)");
    ASSERT_TRUE(test::waitUntil([&] { return !lines.empty(); }, 5000));
    EXPECT_EQ(lines.front(), 7);
    EXPECT_EQ(page("typeof window.webkit.messageHandlers.otherHandler"), "undefined");
}

// The table window as the page asks for it: its HTML and title.
class RecordingPopups : public PreviewPopupService {
public:
    void showMermaidDiagram(const std::string&, const std::optional<std::string>&, GtkWindow*) override {}
    void showTable(const std::string& markdown, const std::optional<std::string>& title,
                   const std::optional<fs::path>&, GtkWindow*) override {
        // Keeps the text and title as they arrive after parsing, so a test can compare them
        // exactly. Diagram requests are ignored.
        tables.emplace_back(markdown, title);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> tables;
};

TEST_F(MarkdownWebViewTest, AMessageHoldingHalfASurrogatePairStillArrives) {
    // A formula's \char"D800 leaves a lone half in the page's text; the
    // table window is asked for with that text in the table and its heading.
    auto recorded = std::make_shared<RecordingPopups>();
    popups = recorded;
    makeView();
    loadAndWait("<p>x</p>");
    // The doubled backslash leaves the escape for JavaScript to read, so the lone half comes into
    // being inside the page. UTF-8 has no valid form for it, and each half is expected to arrive
    // as one U+FFFD with the text around it intact.
    page("(window.webkit.messageHandlers.velmoraHost.postMessage({kind: 'tablePopup',"
         " markdown: '<table><tr><td>a\\ud800b</td></tr></table>', title: 'T \\udc00'}), 1)");
    ASSERT_TRUE(test::waitUntil([&] { return !recorded->tables.empty(); }, 5000));
    EXPECT_EQ(recorded->tables.front().first, "<table><tr><td>a\uFFFDb</td></tr></table>");
    EXPECT_EQ(recorded->tables.front().second, "T \uFFFD");
}

// ---- Zoom --------------------------------------------------------------------------

TEST_F(MarkdownWebViewTest, ZoomIsClampedStoredAndReported) {
    makeView();
    std::vector<double> zooms;
    std::vector<double> heights;
    view->zoomDidChange = [&](double zoom) { zooms.push_back(zoom); };
    view->heightDidChange = [&](double height) { heights.push_back(height); };
    view->setZoomDefaultsKey(std::string(kPageZoomDefaultsKey));
    EXPECT_TRUE(zooms.empty()) << "nothing stored, nothing applied";

    view->setPageZoom(1.25, true, true);
    EXPECT_EQ(defaults->doubleValue(kPageZoomDefaultsKey), 1.25);
    EXPECT_EQ(heights, std::vector<double>{1.25});  // × the initial height of 1
    // The upper bound is 3.0, so a request for 9 ends there instead of being ignored.
    view->setPageZoom(9, true, false);
    EXPECT_DOUBLE_EQ(view->pageZoom(), 3.0);
    view->setPageZoom(1.0, true, false);
    EXPECT_FALSE(defaults->object(kPageZoomDefaultsKey)) << "1.0 removes the key";
    zooms.clear();
    // A difference of 0.0005 from the current 1.0 counts as no change: no callback runs and
    // nothing is stored.
    view->setPageZoom(1.0005, true, true);
    EXPECT_TRUE(zooms.empty());
    EXPECT_FALSE(defaults->object(kPageZoomDefaultsKey));

    // The text size setting and the page zoom share a stored value: large is read back as 1.25
    // under the zoom key.
    storeTextSize(TextSizeSetting::large, defaults.get());
    view->reloadZoomFromDefaults();
    EXPECT_DOUBLE_EQ(view->pageZoom(), 1.25);
    EXPECT_EQ(defaults->doubleValue(kPageZoomDefaultsKey), 1.25);

    defaults->setDouble("Sorvane.otherZoom", 0.7);
    heights.clear();
    view->setZoomDefaultsKey(std::string("Sorvane.otherZoom"));
    EXPECT_DOUBLE_EQ(view->pageZoom(), 0.7);
    EXPECT_TRUE(heights.empty()) << "a new key applies its zoom without telling the height";
}

TEST_F(MarkdownWebViewTest, APinchStoresOnlyItsFinalZoom) {
    makeView();
    view->setZoomDefaultsKey(std::string(kPageZoomDefaultsKey));
    view->setPageZoom(1.5, false, false);
    view->beginMagnification();
    // Steps are relative to the zoom at the start of the gesture: 1.5 × (1 + 0.2) = 1.8.
    EXPECT_TRUE(view->applyMagnification(0.2));
    EXPECT_DOUBLE_EQ(view->pageZoom(), 1.8);
    EXPECT_FALSE(defaults->object(kPageZoomDefaultsKey)) << "nothing stored mid-gesture";
    // Steps add up before they are applied: 0.2 - 0.2 = 0 leads back to 1.5. Multiplying step by
    // step would give 1.8 × 0.8 = 1.44.
    view->applyMagnification(-0.2);
    // Plants a different stored value, so the check can tell a real write at the end of the
    // gesture from one skipped because the zoom is back at its start.
    defaults->setDouble(kPageZoomDefaultsKey, 2.0);
    view->finishMagnification();
    EXPECT_EQ(defaults->doubleValue(kPageZoomDefaultsKey), 1.5) << "back where it began, still stored";

    defaults->remove(kPageZoomDefaultsKey);
    view->beginMagnification();
    view->finishMagnification();
    EXPECT_FALSE(defaults->object(kPageZoomDefaultsKey)) << "a gesture without steps stores nothing";

    // The hover flag alone makes the view decline the step: applyMagnification returns false and
    // the zoom stays.
    view->handleScriptMessage({{"kind", "mermaidHover"}, {"value", true}});
    EXPECT_FALSE(view->applyMagnification(0.5));
    EXPECT_DOUBLE_EQ(view->pageZoom(), 1.5) << "a pinch over a diagram is the page's";
}

TEST_F(MarkdownWebViewTest, AnInPlaceUpdateReportsTheNewHeight) {
    makeView();
    std::vector<double> heights;
    view->heightDidChange = [&](double height) { heights.push_back(height); };
    std::string text;
    for (int i = 0; i < 100; ++i) text += "<p>line</p>";
    loadAndWait(text);
    ASSERT_TRUE(test::waitUntil([&] { return !heights.empty() && heights.back() > 1000; }));
    const double before = heights.back();
    // Counts from after the first load, so the expected 0 means that the added paragraph went in
    // without a full load. The larger height must then come from the page already shown.
    test::LoadCounter loads(view->webView());
    view->loadMarkdown(text + "<p>one more</p>", std::nullopt, true);
    ASSERT_TRUE(test::waitUntil([&] { return heights.back() > before; }, 10000))
        << page("document.querySelectorAll('p').length");
    EXPECT_EQ(loads.started(), 0);
}

}  // namespace
}  // namespace sorvane::preview
