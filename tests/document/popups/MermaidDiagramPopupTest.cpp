// The diagram panel with real WebKitGTK: hostile markup, navigation, load
// failures, wheel zoom and a diagram the preview drew.
#include "PopupTestSupport.h"
#include "PreviewTestSupport.h"

#include "document/popups/MermaidDiagramPopup.h"
#include "document/popups/MonitorWorkArea.h"
#include "document/popups/core/DiagramPopupLayout.h"
#include "platform/concurrency/ManualClock.h"
#include "preview/webview/MarkdownPageRenderer.h"
#include "support/XTestKeys.h"
#include "support/MainContextPump.h"
#include "support/WindowPicture.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <webkit/webkit.h>

#include <dlfcn.h>

#include <regex>
#include <vector>

namespace sorvane::document::popups {
namespace {

using preview::test::callAsync;
using preview::test::waitUntil;

constexpr const char* kSmallDiagram =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 100" width="200" height="100">)"
    R"(<rect x="10" y="10" width="180" height="80" fill="#4a90d9"/></svg>)";

using sorvane::test::drainMainContext;

// The popup gets a clock that moves when a test advances it and an error presenter that collects
// messages in errors. Loading is real, though, so tests wait by running the main loop while the
// load limit stays under their control.
class MermaidDiagramPopupTest : public testing::Test {
protected:
    void SetUp() override {
        // GTK has to be running before gtkmm sets up its wrapper types, and both before the popup
        // makes its window.
        preview::test::initialiseGtk();
        Gtk::init_gtkmm_internals();
        MermaidDiagramPopup::Dependencies dependencies;
        dependencies.clock = &clock;
        dependencies.presentError = [this](Gtk::Window*, const std::string& message) { errors.push_back(message); };
        popup = std::make_unique<MermaidDiagramPopup>(std::move(dependencies));
    }
    void TearDown() override {
        // The popup goes first, then what it left queued in the main loop runs while the clock and
        // the error list still exist.
        popup.reset();
        drainMainContext();
    }

    // True once the diagram is on show, false if an error came first; waiting for either ends a
    // failed load early. The errors must be empty at the call, because an old one would end the
    // wait at once.
    bool showAndWait(const std::string& svg, const std::optional<std::string>& heading = std::nullopt) {
        popup->show(svg, heading, nullptr);
        return waitUntil([&] { return popup->isShown() || !errors.empty(); }) && popup->isShown();
    }
    // Wraps the text in a return statement, so it must be one expression. Calls made for their
    // effect are joined with commas and end in true, which is a plain value to send back.
    nlohmann::json page(const std::string& expression) {
        return callAsync(popup->webView(), "return " + expression + ";");
    }
    /// The page's load has ended, in the page and for the view.
    bool loadEnded() {
        return page("document.readyState") == "complete" && !webkit_web_view_is_loading(popup->webView());
    }

    concurrency::ManualClock clock;
    std::vector<std::string> errors;
    std::unique_ptr<MermaidDiagramPopup> popup;
};

// Each markup tries to set __pwned on the page's window in a different way, the framed one through
// parent. An unset variable proves little if scripts are off altogether, so the page's own zoom
// function must be there as well.
TEST_F(MermaidDiagramPopupTest, HostileMarkupRunsNothing) {
    const std::pair<const char*, std::string> cases[] = {
        {"scriptElement", R"(<svg viewBox="0 0 100 100"><script>window.__pwned = 1;</script></svg>)"},
        {"mixedCaseScript", R"(<svg viewBox="0 0 100 100"><ScRiPt>window.__pwned = 1;</sCrIpT></svg>)"},
        {"onloadAttribute", R"(<svg viewBox="0 0 100 100" onload="window.__pwned = 1"><rect width="9" height="9"/></svg>)"},
        {"imageOnError",
         R"(<svg viewBox="0 0 100 100"><foreignObject width="100" height="100"><img src="x" onerror="window.__pwned = 1"></foreignObject></svg>)"},
        {"foreignObjectFrame",
         R"(<svg viewBox="0 0 100 100"><foreignObject width="100" height="100"><iframe srcdoc="<script>parent.__pwned = 1</script>"></iframe></foreignObject></svg>)"},
        {"javascriptLink",
         R"(<svg viewBox="0 0 100 100"><a id="evil" href="javascript:window.__pwned = 1"><text y="20">x</text></a></svg>)"},
    };
    for (const auto& [name, svg] : cases) {
        errors.clear();
        ASSERT_TRUE(showAndWait(svg)) << name << ": " << testing::PrintToString(errors);
        page("(document.getElementById('evil')?.dispatchEvent(new MouseEvent('click', {bubbles: true})), true)");
        // Let whatever the markup tried get its turn.
        ASSERT_TRUE(waitUntil([&] { return page("document.readyState") == "complete"; }));
        // Nothing signals that a script did not run, so the test gives it time and then looks.
        preview::test::pump(100);
        EXPECT_EQ(page("typeof window.__pwned"), "undefined") << name;
        EXPECT_EQ(page("typeof window.velmoraZoom"), "function") << name;
    }
}

TEST_F(MermaidDiagramPopupTest, TheDiagramAreaIsSizedToTheScreenAndCentred) {
    ASSERT_TRUE(showAndWait(kSmallDiagram));
    const auto area = monitorWorkArea(nullptr);
    ASSERT_TRUE(area.has_value());
    const auto expected = diagramContentSize(area);
    GtkWidget* view = GTK_WIDGET(popup->webView());
    // Layout happens as the main loop runs, so the width is waited for; the height comes from the
    // same allocation and can be read at once.
    ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_width(view) == expected.width; }))
        << gtk_widget_get_width(view) << " for " << expected.width;
    EXPECT_EQ(gtk_widget_get_height(view), expected.height);
    const auto frame = windowFrame(*popup->panel());
    ASSERT_TRUE(frame.has_value());
    // The origin is worked out from the window's measured frame, not from the content size, so
    // that anything the window adds round the view counts in the centring.
    EXPECT_EQ((PixelPoint{int(frame->x), int(frame->y)}),
              centredOrigin({int(frame->width), int(frame->height)}, *area));
}

// The nonce is what lets the page's script run under its policy, so the same value must stand on
// the script element and, as a 'nonce-' source, in the policy. Showing one diagram twice must give
// two different values.
TEST_F(MermaidDiagramPopupTest, EveryPageHasANonceOfItsOwn) {
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    std::vector<std::string> nonces;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(showAndWait(kSmallDiagram));
        const auto found = page("({policy: document.querySelector('meta[http-equiv]').content,"
                                " script: document.querySelector('script').nonce})");
        const std::string nonce = found["script"];
        EXPECT_TRUE(std::regex_match(nonce, uuid)) << nonce;
        EXPECT_NE(found["policy"].get<std::string>().find("'nonce-" + nonce + "'"), std::string::npos);
        nonces.push_back(nonce);
    }
    EXPECT_NE(nonces[0], nonces[1]);
}

TEST_F(MermaidDiagramPopupTest, ALinkInTheDiagramLeavesThePageLoaded) {
    std::vector<std::string> asked;
    const guint signal = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    // An emission hook sees the signal for whichever web view emits it and leaves the popup's own
    // handler to answer. values[0] is the view and values[1] the decision; the list to fill
    // travels through data because a lambda that captures cannot become a C callback.
    const gulong hook = g_signal_add_emission_hook(
        signal, 0,
        +[](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
            auto* decision = WEBKIT_POLICY_DECISION(g_value_get_object(&values[1]));
            if (WEBKIT_IS_NAVIGATION_POLICY_DECISION(decision)) {
                auto* action = webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                static_cast<std::vector<std::string>*>(data)->push_back(
                    webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
            }
            return TRUE;
        },
        &asked, nullptr);

    ASSERT_TRUE(showAndWait(R"(<svg viewBox="0 0 200 100"><a id="node" href="https://example.invalid/elsewhere">)"
                            R"(<rect width="200" height="100" fill="#ccc"/></a></svg>)"));
    // The marker lives in this document's window, so a navigation or a reload would lose it;
    // finding 7 afterwards shows that the same page stayed.
    page("(window.__marker = 7, document.getElementById('node').dispatchEvent("
         "new MouseEvent('click', {bubbles: true, cancelable: true})), true)");
    EXPECT_TRUE(waitUntil([&] {
        return std::find(asked.begin(), asked.end(), "https://example.invalid/elsewhere") != asked.end();
    }));
    // The answer to the request was no, given as it was asked.
    drainMainContext();
    EXPECT_STREQ(webkit_web_view_get_uri(popup->webView()), "about:blank");
    EXPECT_EQ(page("window.__marker"), 7);
    EXPECT_TRUE(errors.empty());
    g_signal_remove_emission_hook(signal, hook);
}

// Three failures run through one popup: a dead web process, a load that outlasts the limit, and
// markup that cannot be fitted. Each has to hide the panel and report, and none may leave state
// behind that spoils the good diagram at the end.
TEST_F(MermaidDiagramPopupTest, ALoadThatCannotFinishClosesThePanelWithAnError) {
    // The web process ends during the load.
    popup->show(kSmallDiagram, "Flow", nullptr);
    // The panel is visible straight after show(), while the diagram is still loading; isShown() is
    // what marks the diagram as there.
    ASSERT_TRUE(popup->panel()->get_visible());
    webkit_web_view_terminate_web_process(popup->webView());
    ASSERT_TRUE(waitUntil([&] { return !errors.empty(); }));
    EXPECT_FALSE(popup->panel()->get_visible());
    EXPECT_FALSE(popup->isLoading());

    // The load limit passes before the page is ready; the page finishing
    // afterwards reveals nothing.
    errors.clear();
    popup->show(kSmallDiagram, "Flow", nullptr);
    ASSERT_TRUE(popup->isLoading());
    // Moving the clock by the whole limit fires the timeout at once, without a turn of the main
    // loop, so exactly one error must already be there.
    clock.advance(MermaidDiagramPopup::kLoadLimit);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(popup->panel()->get_visible());
    // The late load's end reaches the popup as well.
    ASSERT_TRUE(waitUntil([&] { return loadEnded(); }));
    drainMainContext();
    EXPECT_FALSE(popup->panel()->get_visible());
    EXPECT_EQ(errors.size(), 1u);

    // Markup without an svg element cannot be fitted.
    errors.clear();
    popup->show("<p>not a diagram</p>", std::nullopt, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !errors.empty(); }));
    EXPECT_FALSE(popup->panel()->get_visible());

    // The panel recovers for the next diagram, in the same window.
    auto* panel = popup->panel();
    errors.clear();
    ASSERT_TRUE(showAndWait(kSmallDiagram));
    EXPECT_EQ(popup->panel(), panel);
}

// The second show() does not wait for the first load, so whatever that load still reports must not
// be taken for the second's. The id read from the page tells which of the two is really there.
TEST_F(MermaidDiagramPopupTest, ASecondDiagramDuringTheFirstsLoadIsTheOneShown) {
    popup->show(R"(<svg id="first" viewBox="0 0 10 10"></svg>)", "First", nullptr);
    auto* panel = popup->panel();
    ASSERT_TRUE(showAndWait(R"(<svg id="second" viewBox="0 0 10 10"></svg>)", "Second"));
    EXPECT_EQ(popup->panel(), panel);
    EXPECT_EQ(panel->get_title(), "Second — Mermaid diagram");
    EXPECT_EQ(page("document.querySelector('svg').id"), "second");
    EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
}

// Closing the panel ends the load without being a failure. The test then lets both late events
// happen, the page finishing and the limit passing, and neither may raise an error or bring the
// panel back.
TEST_F(MermaidDiagramPopupTest, ClosingWhileADiagramLoadsShowsNoError) {
    popup->show(kSmallDiagram, std::nullopt, nullptr);
    popup->panel()->close();
    EXPECT_FALSE(popup->isLoading());
    ASSERT_TRUE(waitUntil([&] { return loadEnded(); }));
    clock.advance(MermaidDiagramPopup::kLoadLimit);
    drainMainContext();
    EXPECT_FALSE(popup->panel()->get_visible());
    EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
    // The closed panel holds no diagram.
    EXPECT_EQ(page("document.querySelector('svg') === null"), true);
}

// Scroll events add up within one turn of the main loop and go to the page as one call: 50 notches
// of -1 at 8 each make -400.0. The signals are emitted straight on the view's controller, so no
// pointer device is needed.
TEST_F(MermaidDiagramPopupTest, ScrollsOfOneTurnBecomeOneZoomCall) {
    ASSERT_TRUE(showAndWait(kSmallDiagram));
    std::vector<std::string> scripts;
    popup->zoomScriptEvaluated = [&](const std::string& script) { scripts.push_back(script); };
    auto* scroll = test::findController(GTK_WIDGET(popup->webView()), GTK_TYPE_EVENT_CONTROLLER_SCROLL);
    ASSERT_NE(scroll, nullptr);
    auto emitScroll = [&](double dx, double dy) {
        gboolean handled = FALSE;
        g_signal_emit_by_name(scroll, "scroll", dx, dy, &handled);
        return handled;
    };

    // Sideways only: swallowed, nothing sent.
    EXPECT_TRUE(emitScroll(3, 0));
    // In the matrix of a CSS transform, a is the horizontal scale, so a larger value means zoomed
    // in. Asking the page also runs the main loop, so a script sent for the sideways scroll would
    // show in the count below.
    const double scaleBefore = page("new DOMMatrix(getComputedStyle(document.querySelector('svg')).transform).a");

    // Fifty wheel notches up (toward zooming in) in one turn.
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(emitScroll(0, -1));
    ASSERT_TRUE(waitUntil([&] { return !scripts.empty(); }));
    preview::test::pump(50);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts.front().rfind("window.velmoraZoom?.(-400.0, ", 0), 0u) << scripts.front();
    ASSERT_TRUE(waitUntil([&] {
        return page("new DOMMatrix(getComputedStyle(document.querySelector('svg')).transform).a").get<double>() >
               scaleBefore;
    })) << "the wheel turned up zooms in";

    // The space bar fits again.
    auto* keys = test::findController(GTK_WIDGET(popup->webView()), GTK_TYPE_EVENT_CONTROLLER_KEY);
    ASSERT_NE(keys, nullptr);
    gboolean handled = FALSE;
    g_signal_emit_by_name(keys, "key-pressed", guint(GDK_KEY_space), guint(65), GdkModifierType(0), &handled);
    EXPECT_TRUE(handled);
    // Fitting gives back the scale the panel opened with, and the count of scripts stays at one
    // because the key does not go through the zoom script.
    EXPECT_TRUE(waitUntil([&] {
        return page("new DOMMatrix(getComputedStyle(document.querySelector('svg')).transform).a").get<double>() ==
               scaleBefore;
    }));
    EXPECT_EQ(scripts.size(), 1u);
}

// The test before emits GTK's signal itself; this one sends button events through the X server, so
// it also covers the sign GTK gives to a wheel turn. One notch gives -8.0, a fiftieth of the
// -400.0 for fifty.
TEST_F(MermaidDiagramPopupTest, TurningARealWheelUpZoomsIn) {
    using FakeMotion = int (*)(Display*, int screen, int x, int y, unsigned long delay);
    using FakeButton = int (*)(Display*, unsigned button, int isPress, unsigned long delay);
    // Loaded at run time, so the test program needs no link to the library and skips where it or
    // an X display is missing.
    void* xtest = GDK_IS_X11_DISPLAY(gdk_display_get_default()) ? dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!xtest) GTEST_SKIP() << "no X server with XTEST";
    auto fakeMotion = reinterpret_cast<FakeMotion>(dlsym(xtest, "XTestFakeMotionEvent"));
    auto fakeButton = reinterpret_cast<FakeButton>(dlsym(xtest, "XTestFakeButtonEvent"));
    ASSERT_TRUE(fakeMotion && fakeButton);

    ASSERT_TRUE(showAndWait(kSmallDiagram));
    std::vector<std::string> scripts;
    popup->zoomScriptEvaluated = [&](const std::string& script) { scripts.push_back(script); };
    const auto frame = windowFrame(*popup->panel());
    ASSERT_TRUE(frame.has_value());
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    const double scaleBefore = page("new DOMMatrix(getComputedStyle(document.querySelector('svg')).transform).a");
    // The pointer has to be over the view before the button goes down, as the server sends button
    // events to the window under it. Screen -1 means the one the pointer is on.
    fakeMotion(display, -1, int(frame->midX()), int(frame->midY()), 0);
    // Button 4 is the wheel turned away from the user.
    fakeButton(display, 4, True, 0);
    fakeButton(display, 4, False, 0);
    // Xlib buffers requests, so without the flush the events could stay in this process during the
    // wait.
    XFlush(display);
    ASSERT_TRUE(waitUntil([&] { return !scripts.empty(); }));
    EXPECT_EQ(scripts.front().rfind("window.velmoraZoom?.(-8.0, ", 0), 0u) << scripts.front();
    EXPECT_TRUE(waitUntil([&] {
        return page("new DOMMatrix(getComputedStyle(document.querySelector('svg')).transform).a").get<double>() >
               scaleBefore;
    }));
    dlclose(xtest);
}

// Tab goes round the diagram's links: past the last one the keyboard comes
// back to the page, not to an unseen helper inside the view where Tab goes
// no further.
TEST_F(MermaidDiagramPopupTest, TabGoesRoundTheDiagramsLinks) {
    if (!sorvane::test::haveRealKeyboard()) GTEST_SKIP() << "no X server with XTEST";
    const auto pressTab = [] { sorvane::test::pressKey(XK_Tab); };
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());

    ASSERT_TRUE(showAndWait(R"(<svg viewBox="0 0 200 100"><a id="node" href="#node">)"
                            R"(<rect width="200" height="100" fill="#ccc"/></a></svg>)"));
    auto* panel = GTK_WINDOW(popup->panel()->gobj());
    const Window xwindow = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(panel)));
    // Raising the window and giving it the X focus directly saves relying on a window manager for
    // it. Keys pressed before the window is active and the view has the focus could go elsewhere,
    // hence the wait.
    XRaiseWindow(display, xwindow);
    XSetInputFocus(display, xwindow, RevertToParent, CurrentTime);
    gtk_widget_grab_focus(GTK_WIDGET(popup->webView()));
    ASSERT_TRUE(waitUntil([&] { return gtk_window_is_active(panel) && gtk_widget_has_focus(GTK_WIDGET(popup->webView())); }));
    const auto onTheLink = [&] { return page("document.activeElement?.id === 'node'") == true; };
    pressTab();
    ASSERT_TRUE(waitUntil(onTheLink, 5000));
    // Three presses make the round: onto the single link, off it, and back onto it. Without the
    // wait after this one, the last check could pass while the link still had its first focus.
    pressTab();
    ASSERT_TRUE(waitUntil([&] { return !onTheLink(); }, 5000));
    pressTab();
    GtkWidget* focused = nullptr;
    EXPECT_TRUE(waitUntil(onTheLink, 5000))
        << "focus on " << ((focused = gtk_root_get_focus(GTK_ROOT(panel))) ? G_OBJECT_TYPE_NAME(focused) : "nothing");
    sorvane::test::waitForTwoFrames(GTK_WIDGET(panel));
    EXPECT_TRUE(sorvane::test::saveWindowPicture(GTK_WIDGET(panel), "mermaid-diagram-panel-tab-round.png"));
}

// The markup of the diagram the preview draws for `markdown`'s first
// Mermaid block, in the scheme the desktop has now: what its page sends.
std::string previewDrawnDiagram(const std::string& markdown) {
    preview::MarkdownWebView::Dependencies web;
    web.renderer = preview::markdownPageRenderer();
    web.mainLoop = &preview::test::sharedMainLoop();
    // An in-memory store keeps the user's real settings out of the drawing, and the one store
    // serves both roles.
    web.standardDefaults = platform::makeInMemoryDefaults();
    web.themeDefaults = web.standardDefaults;
    web.warmUp = false;
    preview::MarkdownWebView view(std::move(web));
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_set_child(GTK_WINDOW(window), view.widget());
    gtk_window_present(GTK_WINDOW(window));
    view.loadMarkdown(markdown, std::nullopt, true);
    std::string svg;
    if (waitUntil([&] { return callAsync(view.webView(), "return !!document.querySelector('article .mermaid svg');") == true; },
                  30000))
        svg = callAsync(view.webView(), "return document.querySelector('article .mermaid svg').outerHTML;");
    gtk_window_destroy(GTK_WINDOW(window));
    return svg;
}

constexpr const char* kReleaseFlow = "# Release flow\n\n```mermaid\ngraph LR\n  A[Write] --> B[Review]\n  B --> C{Ship?}\n"
                                     "  C -->|yes| D[Publish]\n  C -->|no| A\n```\n";

TEST_F(MermaidDiagramPopupTest, ADiagramFromThePreviewIsFitted) {
    // The preview draws the diagram; its svg element is what the page sends.
    const std::string svg = previewDrawnDiagram(kReleaseFlow);
    ASSERT_FALSE(svg.empty());

    ASSERT_TRUE(showAndWait(svg, "Release flow")) << testing::PrintToString(errors);
    EXPECT_EQ(popup->panel()->get_title(), "Release flow — Mermaid diagram");
    // Fitted: inside the stage with its margin, centred.
    const auto box = page("(() => { const r = document.querySelector('svg').getBoundingClientRect();"
                          " const s = document.querySelector('.stage');"
                          " return {left: r.left, right: s.clientWidth - r.right, top: r.top,"
                          " bottom: s.clientHeight - r.bottom}; })()");
    EXPECT_GE(box["left"].get<double>(), 23.5);
    EXPECT_NEAR(box["left"].get<double>(), box["right"].get<double>(), 1.0);
    EXPECT_NEAR(box["top"].get<double>(), box["bottom"].get<double>(), 1.0);
    preview::test::pump(200);
    EXPECT_TRUE(sorvane::test::saveWindowPicture(GTK_WIDGET(popup->panel()->gobj()), "mermaid-diagram-panel.png"));
}


// The panel shows a copy of the picture the preview drew, which a switch of
// the desktop's scheme while the panel is open leaves as it was: the page
// behind it keeps the scheme the picture was drawn for, so the picture stays
// readable until the diagram is opened again.
TEST_F(MermaidDiagramPopupTest, ThePageBehindTheDiagramKeepsTheSchemeItWasDrawnFor) {
    const auto preferDark = [](bool dark) {
        // The setting belongs to the whole process, so the test sets it to light at its end and
        // before the skip; otherwise later tests could draw in the dark scheme.
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    };
    struct SwitchCase {
        const char* name;
        bool drawnDark;          // the scheme when the preview drew it and the panel opened
        const char* background;  // the page's background before and after the switch
    };
    const SwitchCase cases[] = {
        {"drawn-light-then-dark", false, "rgb(255, 255, 255)"},
        {"drawn-dark-then-light", true, "rgb(30, 30, 30)"},
    };
    const auto pageIsDark = [&] { return page("matchMedia('(prefers-color-scheme: dark)').matches"); };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the preview draws, so that the picture and the panel's page start from one
        // scheme.
        preferDark(c.drawnDark);
        const std::string svg = previewDrawnDiagram(kReleaseFlow);
        ASSERT_FALSE(svg.empty());
        ASSERT_TRUE(showAndWait(svg, "Release flow")) << testing::PrintToString(errors);
        if (pageIsDark() != c.drawnDark) {
            preferDark(false);
            GTEST_SKIP() << "this engine does not follow the GTK dark setting";
        }
        EXPECT_EQ(page("getComputedStyle(document.body).backgroundColor"), c.background);

        preferDark(!c.drawnDark);
        // Waiting for the media query to turn proves that the switch has reached the page; an
        // unchanged colour after that is one the page kept, not one that had yet to change.
        ASSERT_TRUE(waitUntil([&] { return pageIsDark() == !c.drawnDark; }, 10000));
        EXPECT_EQ(page("getComputedStyle(document.body).backgroundColor"), c.background);
        // The root element's background fills the area outside the body, so it must keep its
        // colour too.
        EXPECT_EQ(page("getComputedStyle(document.documentElement).backgroundColor"), c.background);
        preview::test::pump(200);
        EXPECT_TRUE(sorvane::test::saveWindowPicture(GTK_WIDGET(popup->panel()->gobj()),
                                                     std::string("mermaid-diagram-panel-") + c.name + ".png"));
    }
    preferDark(false);
}

}  // namespace
}  // namespace sorvane::document::popups
