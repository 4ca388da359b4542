/*
 * Drives the preview controller in a real GTK window and checks its page, copy button, links,
 * cursor regions and keys. The PreviewWindow fixture gives the controller a hand-moved clock, a
 * bell that counts, a launcher that records and, unless a subclass declines, a link opener that
 * records, so no test waits for real seconds or starts a program. A test prepares a file, waits
 * until the controller reports it ready, and then acts through the controller or through scripts
 * in the page. Page, clipboard and window answer through the main loop, so their results are
 * awaited by pumping it.
 */
#include "glimpsa/ui/PreviewViewController.h"
#include "glimpsa/ui/QuickLookWebView.h"

#include "../ImageFixtures.h"
#include "platform/concurrency/ManualClock.h"
#include "preview/interaction/ExternalLinkApprovalDialog.h"
#include "support/MainContextPump.h"
#include "support/TempDir.h"
#include "support/WindowPicture.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <dlfcn.h>

// After gtest: X11 defines macros (None, Bool) that its headers use as names.
#include <gdk/x11/gdkx.h>

namespace sorvane::glimpsa::ui {
namespace {

using sorvane::test::pumpUntil;
using sorvane::test::TempDir;

// A ceiling for a wait and not a delay: a slow machine still passes, while something that never
// happens fails the test.
constexpr auto kWait = std::chrono::seconds(30);

// Stands in for the desktop: it names an application for every address and file, so there is
// always something that could open them, and it notes what was asked to open instead of starting
// it.
class RecordingLauncher : public preview::interaction::DesktopLauncher {
public:
    std::optional<std::string> applicationNameForURI(const std::string&) override { return "Sorvane"; }
    std::optional<std::string> applicationNameForFile(const std::filesystem::path&) override { return "Viewer"; }
    void openURI(const std::string& uri) override { opened.push_back(uri); }
    void openFile(const std::filesystem::path& file) override { opened.push_back(file.string()); }
    std::vector<std::string> opened;
};

// One call of the injected opener, kept so that a test can check both the address and the window
// passed with it.
struct Opened {
    std::string url;
    GtkWindow* window = nullptr;
};

// Builds a fresh controller in a shown window for each test. The callbacks given to the controller
// capture the fixture, so the window must be gone before the fixture's members are.
class PreviewWindow : public testing::Test {
protected:
    void SetUp() override
    {
        PreviewViewController::Dependencies dependencies;
        dependencies.clock = &clock;
        dependencies.bell = [this] { ++bells; };
        dependencies.systemPrefersDark = [] { return false; };
        dependencies.launcher = launcher;
        // Left unset, the controller falls back to its own way of opening links, which is what
        // DefaultOpener tests.
        if (injectOpener)
            dependencies.openExternalLink = [this](const std::string& url, GtkWindow* window) {
                opened.push_back(Opened{url, window});
            };
        controller = &PreviewViewController::create(std::move(dependencies));
        controller->onReadyChanged = [this](bool ready) {
            // Samples the web view at the moment of the report, because by the time a test looks
            // the load would have ended anyway. Changes to "not ready" are not recorded.
            if (ready) readiness.push_back(webkit_web_view_is_loading(controller->webView().webView()));
        };
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 900, 900);
        gtk_window_set_child(GTK_WINDOW(window), controller->widget());
        gtk_window_present(GTK_WINDOW(window));
        // Showing the window takes effect in the main loop, so a test body starts only once the
        // controller knows that it is visible.
        ASSERT_TRUE(pumpUntil(nullptr, [this] { return controller->isPreviewVisible(); }, kWait));
    }

    void TearDown() override
    {
        // A test may leave the approval dialog open. It is found through a static function and not
        // through the fixture, so a leftover could be taken for the next test's dialog.
        if (GtkWidget* dialog = preview::interaction::ExternalLinkApprovalDialog::current())
            gtk_window_destroy(GTK_WINDOW(dialog));
        gtk_window_destroy(GTK_WINDOW(window));
        // Lets work queued by the destruction run while the clock and the records that the
        // callbacks use still exist.
        sorvane::test::pumpFor(nullptr, std::chrono::milliseconds(20));
    }

    // Prepares a file and pumps until it is ready. A reading error returns false at once, without
    // using up the time limit. Clearing the record first means that `readiness` describes this
    // file alone.
    bool prepareAndWait(const std::filesystem::path& file)
    {
        readiness.clear();
        if (!controller->preparePreview(file)) return false;
        return pumpUntil(nullptr, [this] { return controller->isPreviewReady(); }, kWait);
    }

    // Runs a script in the controller's page and returns its value by way of JSON. The loop is
    // pumped until the callback has run, so a test can read the page as if the call were
    // synchronous.
    nlohmann::json evaluate(const std::string& script)
    {
        struct Answer {
            bool done = false;
            nlohmann::json value;
        } answer;
        webkit_web_view_evaluate_javascript(
            controller->webView().webView(), script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* view, GAsyncResult* result, gpointer data) {
                auto* out = static_cast<Answer*>(data);
                if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
                    char* json = jsc_value_to_json(value, 0);
                    // Parsing reports bad text as a discarded value, since an exception must not
                    // pass through GLib's C code.
                    out->value = nlohmann::json::parse(json ? json : "null", nullptr, false);
                    g_free(json);
                    g_object_unref(value);
                }
                // Outside the condition on purpose: a script that throws still ends the wait, with
                // null as its value.
                out->done = true;
            },
            &answer);
        EXPECT_TRUE(pumpUntil(nullptr, [&] { return answer.done; }, kWait));
        return answer.value;
    }

    // Reads the clipboard of the window's display and waits for the answer. A clipboard without
    // text gives an empty string, the same as one that holds empty text.
    std::string clipboardText()
    {
        struct Read {
            bool done = false;
            std::string text;
        } read;
        gdk_clipboard_read_text_async(gtk_widget_get_clipboard(window), nullptr,
                                      [](GObject* clipboard, GAsyncResult* result, gpointer data) {
                                          auto* out = static_cast<Read*>(data);
                                          char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(clipboard),
                                                                                      result, nullptr);
                                          out->text = text ? text : "";
                                          g_free(text);
                                          out->done = true;
                                      },
                                      &read);
        EXPECT_TRUE(pumpUntil(nullptr, [&] { return read.done; }, kWait));
        return read.text;
    }

    // The window as its next frames lay it out and draw it.
    bool saveScreenshot(const std::string& name)
    {
        if (GdkFrameClock* frames = gtk_widget_get_frame_clock(window)) {
            // Waits for two more frames: from a count of 10 it goes on at 12, so at least one
            // whole frame began after the redraw was asked for. The result of the wait is not
            // checked, because an idle clock is allowed.
            const gint64 before = gdk_frame_clock_get_frame_counter(frames);
            gtk_widget_queue_draw(window);
            // Under Xvfb without a compositor the clock may already be idle;
            // a window drawn before is drawn as it stands.
            pumpUntil(nullptr, [&] { return gdk_frame_clock_get_frame_counter(frames) > before + 1; },
                      std::chrono::seconds(2));
        }
        return sorvane::test::saveWindowPicture(window, name);
    }

    std::string buttonTitle() const
    {
        // The button holds a box and the title is the last widget in it, so anything added behind
        // the label would break this lookup.
        GtkWidget* box = gtk_button_get_child(GTK_BUTTON(controller->copyButton()));
        return gtk_label_get_text(GTK_LABEL(gtk_widget_get_last_child(box)));
    }

    // SetUp reads this, so a subclass has to change it in its constructor; a test body would be
    // too late.
    bool injectOpener = true;
    concurrency::ManualClock clock;
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    PreviewViewController* controller = nullptr;
    GtkWidget* window = nullptr;
    // Counts the refused copies, since the controller rings when there is nothing it may copy.
    int bells = 0;
    std::vector<bool> readiness;  // for each ready: whether a load was still running
    std::vector<Opened> opened;
    TempDir dir{"glimpsa-view"};
};

// The front matter matters for the copy test, which expects the file's text back unchanged and not
// just the part shown as a page. The picture's path is relative, so it is found only from the
// file's own folder.
constexpr const char* kDocument = R"MD(---
title: Glimpsa sample
---
# Install Guide

A picture from beside the file:

![swatch](swatch.png)

- [scroll](#Install-Guide) and [web](https://example.org/page)

```c
int main(void) { return 0; }
```
)MD";

TEST_F(PreviewWindow, ShowsThePageAndCopiesTheWholeFileOnceReady)
{
    dir.write("swatch.png", test::swatchPNG(160, 48));
    const auto file = dir.write("sample.md", kDocument);
    // Deliberately not prepareAndWait: the loop has not run since the call, so the page cannot be
    // ready and the copy below must be refused with one ring.
    ASSERT_TRUE(controller->preparePreview(file));
    EXPECT_FALSE(gtk_widget_get_sensitive(controller->copyButton()));
    controller->copyMarkdownSource();
    EXPECT_EQ(bells, 1);

    ASSERT_TRUE(pumpUntil(nullptr, [this] { return controller->isPreviewReady(); }, kWait));
    EXPECT_TRUE(gtk_widget_get_sensitive(controller->copyButton()));
    // The prefix "data:image/png;base64," is 22 characters long. In this view the picture is part
    // of the page itself, unlike the cid attachments of a data reply.
    EXPECT_EQ(evaluate("document.querySelector('img').src.slice(0, 22)"), "data:image/png;base64,");
    // The expression is false while the picture loads and gives its width afterwards, so it equals
    // 160 only once the picture has really been decoded.
    EXPECT_TRUE(pumpUntil(nullptr, [this] { return evaluate("document.querySelector('img').complete && "
                                                            "document.querySelector('img').naturalWidth") == 160; },
                          kWait));
    // Follows from systemPrefersDark, which the fixture answers with false.
    EXPECT_EQ(evaluate("document.documentElement.dataset.xqvColorScheme"), "light");

    controller->copyMarkdownSource();
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(clipboardText(), kDocument);
    EXPECT_EQ(buttonTitle(), "Copied");
    // The picture decoded and painted before the window is drawn.
    evaluate("window.shown = false; document.querySelector('img').decode().then(() => requestAnimationFrame(() => "
             "requestAnimationFrame(() => { window.shown = true; }))); 1");
    EXPECT_TRUE(pumpUntil(nullptr, [this] { return evaluate("window.shown") == true; }, kWait));
    EXPECT_TRUE(saveScreenshot("glimpsa-view-window.png"));

    // The title must last the full second: 999 ms leave it as it is, and one more makes 1000 and
    // brings "Copy" back.
    clock.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(buttonTitle(), "Copied");
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(pumpUntil(nullptr, [this] { return buttonTitle() == "Copy"; }, kWait));
}

TEST_F(PreviewWindow, CopiedLastsOneSecondFromTheLastPressAndEndsWhenHidden)
{
    ASSERT_TRUE(prepareAndWait(dir.write("copy.md", "copy me\n")));
    controller->copyMarkdownSource();
    clock.advance(std::chrono::milliseconds(600));
    controller->copyMarkdownSource();
    clock.advance(std::chrono::milliseconds(600));
    // The presses came at 0 and 600 ms and the clock now stands at 1200. Had the second press not
    // restarted the second, the title would have changed at 1000. The next 400 ms reach 1600,
    // which is 600 + 1000.
    EXPECT_EQ(buttonTitle(), "Copied");
    clock.advance(std::chrono::milliseconds(400));
    EXPECT_TRUE(pumpUntil(nullptr, [this] { return buttonTitle() == "Copy"; }, kWait));

    controller->copyMarkdownSource();
    EXPECT_EQ(buttonTitle(), "Copied");
    // Hiding resets the title at once; neither the clock nor the loop is moved before the check.
    gtk_widget_set_visible(controller->widget(), FALSE);
    EXPECT_EQ(buttonTitle(), "Copy");
    EXPECT_FALSE(controller->isPreviewVisible());
    EXPECT_FALSE(gtk_widget_get_sensitive(controller->copyButton()));
    // A hidden preview refuses to copy, and this is the first ring of the test, since the copies
    // before it succeeded.
    controller->copyMarkdownSource();
    EXPECT_EQ(bells, 1);
    // Shown again, the preview can be copied without being prepared a second time, so hiding does
    // not discard the loaded page.
    gtk_widget_set_visible(controller->widget(), TRUE);
    EXPECT_TRUE(pumpUntil(nullptr, [this] { return controller->isPreviewVisible(); }, kWait));
    EXPECT_TRUE(gtk_widget_get_sensitive(controller->copyButton()));
}

TEST_F(PreviewWindow, SecondPreparationAloneMakesItReady)
{
    const auto first = dir.write("first.md", "# First\n");
    const auto second = dir.write("second.md", "# Second\n");
    ASSERT_TRUE(controller->preparePreview(first));
    // Called before the loop has run, so the first load is replaced while under way. Its end must
    // not count as readiness for the second file.
    ASSERT_TRUE(controller->preparePreview(second));
    ASSERT_TRUE(pumpUntil(nullptr, [this] { return controller->isPreviewReady(); }, kWait));
    // One report, made when nothing was loading any more. A report set off by the first page would
    // add an entry or record true.
    ASSERT_EQ(readiness.size(), 1u);
    EXPECT_FALSE(readiness[0]) << "ready while the second page was still loading";
    // The page and the controller each hold the source, and both must have moved on to the second
    // file.
    EXPECT_EQ(evaluate("window.Velmora.source"), "# Second\n");
    EXPECT_EQ(controller->markdownSource(), "# Second\n");
}

TEST_F(PreviewWindow, ReadingErrorLeavesTheViewAsItWas)
{
    const auto good = dir.write("good.md", "# Good\n");
    const auto latin1 = dir.write("latin1.md", "caf\xe9\n");
    ASSERT_TRUE(prepareAndWait(good));
    const auto status = controller->preparePreview(latin1);
    ASSERT_FALSE(status);
    EXPECT_NE(status.error().message.find("UTF-8"), std::string::npos);
    // The failed call neither clears the ready state nor replaces the source, so the old preview
    // can still be copied.
    EXPECT_TRUE(controller->isPreviewReady());
    EXPECT_EQ(controller->markdownSource(), "# Good\n");
}

struct AnchorCase {
    const char* name;
    const char* url;
    bool scrolls;  // from the bottom: false means it stays there
};

// Joins the window fixture with a parameter, so every row of the table gets its own window and
// page.
class AnchorLinks : public PreviewWindow, public testing::WithParamInterface<AnchorCase> {};

TEST_P(AnchorLinks, ScrollOnlyToWhatTheyName)
{
    std::string text = "# <a name=\"setup\"></a>Install Guide\n\n";
    // 200 paragraphs make the page much taller than the 900-pixel window, so its bottom and its
    // top are clearly different places.
    for (int i = 0; i < 200; ++i) text += "Line " + std::to_string(i) + "\n\n";
    ASSERT_TRUE(prepareAndWait(dir.write("long.md", text)));
    evaluate("window.scrollTo(0, document.documentElement.scrollHeight); window.scrollY");
    const double bottom = evaluate("window.scrollY").get<double>();
    ASSERT_GT(bottom, 100);
    // True is expected for every row, also where nothing is found: the link counts as dealt with
    // although the page stays put.
    EXPECT_TRUE(controller->followLink(GetParam().url));
    const double after = evaluate("window.scrollY").get<double>();
    // The heading sits a little below the top edge, so a jump to it may stop short of 0; 50 leaves
    // room for that and is still far from the bottom.
    if (GetParam().scrolls)
        EXPECT_LT(after, 50);
    else
        EXPECT_EQ(after, bottom);
}

// The two slug rows show that a heading is found as Install-Guide and as install-guide, while a
// written anchor name must match in case: setup scrolls and Setup does not. An encoded space does
// not stand for the hyphen. An encoded # works like a plain one, and "top" or an empty fragment
// leads to the start of the page.
INSTANTIATE_TEST_SUITE_P(Table, AnchorLinks,
                         testing::Values(AnchorCase{"Slug", "about:blank#Install-Guide", true},
                                         AnchorCase{"AnchorName", "about:blank#setup", true},
                                         AnchorCase{"AnchorNameInOtherCaseFindsNothing", "about:blank#Setup", false},
                                         AnchorCase{"EncodedSpaceFindsNothing", "about:blank#Install%20Guide", false},
                                         AnchorCase{"Top", "about:blank#top", true},
                                         AnchorCase{"Bare", "about:blank#", true},
                                         AnchorCase{"EncodedHash", "about:blank%23install-guide", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A README marks a place with <a name="..."> and links to it from above.
TEST_F(PreviewWindow, LinkToANamedAnchorScrollsToIt)
{
    std::string text = "# Readme\n\n[Installing](#installing)\n\n";
    for (int i = 0; i < 60; ++i) text += "Line " + std::to_string(i) + "\n\n";
    text += "<a name=\"installing\"></a>**Installing** starts here.\n\n";
    // Text is needed below the anchor as well, or the page would end before the anchor could reach
    // the top of the window.
    for (int i = 0; i < 60; ++i) text += "More " + std::to_string(i) + "\n\n";
    ASSERT_TRUE(prepareAndWait(dir.write("readme.md", text)));
    // getBoundingClientRect counts from the visible area, so adding scrollY gives the place in the
    // whole page, which is the value scrollY should have after the jump.
    const double top =
        evaluate("document.querySelector('a[name=\"installing\"]').getBoundingClientRect().top + window.scrollY")
            .get<double>();
    // Makes sure that the anchor starts well down the page, so that arriving there takes a real
    // scroll.
    ASSERT_GT(top, 500);
    EXPECT_TRUE(controller->followLink("about:blank#installing"));
    // Layout positions can be fractions of a pixel, so a difference of up to 2 is accepted.
    EXPECT_NEAR(evaluate("window.scrollY").get<double>(), top, 2);
    // The page has drawn the new place before the window is pictured.
    evaluate("window.__drawn = false; requestAnimationFrame(() => requestAnimationFrame(() => "
             "{ window.__drawn = true; })); true");
    EXPECT_TRUE(pumpUntil(nullptr, [this] { return evaluate("window.__drawn") == true; }, kWait));
    EXPECT_TRUE(saveScreenshot("glimpsa-named-anchor.png"));
}

TEST_F(PreviewWindow, ClickedWebLinkIsHandedToTheOpenerWithTheWindow)
{
    ASSERT_TRUE(prepareAndWait(dir.write("links.md", "[web](https://example.org/page)\n")));
    // A click made by script takes the path of a real one, through the page and the web view,
    // where other tests call followLink directly. The final 1 gives the script a plain result.
    evaluate("document.querySelector('a').click(); 1");
    ASSERT_TRUE(pumpUntil(nullptr, [this] { return !opened.empty(); }, kWait));
    EXPECT_EQ(opened[0].url, "https://example.org/page");
    EXPECT_EQ(opened[0].window, GTK_WINDOW(window));
    // The address is unchanged, so the link was handed over and not also followed inside the
    // preview.
    EXPECT_EQ(evaluate("location.href"), "about:blank");
}

class DefaultOpener : public PreviewWindow {
protected:
    // The constructor runs before SetUp, which is where the flag is read.
    DefaultOpener() { injectOpener = false; }
};

TEST_F(DefaultOpener, OwnSchemeLinkAsksFirst)
{
    ASSERT_TRUE(prepareAndWait(dir.write("own.md", "x\n")));
    // The dialog is looked up right after this call, without pumping, so it has to be made before
    // followLink returns.
    controller->followLink("velmora://open?file=x");
    GtkWidget* dialog = preview::interaction::ExternalLinkApprovalDialog::current();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(window));
    // Nothing may reach the launcher while the question is still unanswered.
    EXPECT_TRUE(launcher->opened.empty());
}

TEST_F(PreviewWindow, CodeCopyMessageTakesOnlyText)
{
    ASSERT_TRUE(prepareAndWait(dir.write("code.md", "x\n")));
    // A known text on the clipboard makes a wrongly accepted message visible.
    gdk_clipboard_set_text(gtk_widget_get_clipboard(window), "before");
    // An object and a number are both ignored, even though the object has a text field; only a
    // plain string is copied.
    evaluate("webkit.messageHandlers.velmoraCopyCode.postMessage({text: 'no'}); 1");
    evaluate("webkit.messageHandlers.velmoraCopyCode.postMessage(12); 1");
    EXPECT_EQ(clipboardText(), "before");
    evaluate("webkit.messageHandlers.velmoraCopyCode.postMessage('int x;'); 1");
    // The message and the clipboard both work through the main loop, so the text is read again
    // until it has changed.
    EXPECT_TRUE(pumpUntil(nullptr, [this] { return clipboardText() == "int x;"; }, kWait));
}

TEST_F(PreviewWindow, PageReportsCursorRegionsFromTheTopFrame)
{
    ASSERT_TRUE(prepareAndWait(dir.write("regions.md", "Some text with [a link](https://example.org).\n")));
    // The page sends its regions after it has laid itself out, so they may come later than
    // readiness. The link must give a pointer region and the words around it a text region.
    EXPECT_TRUE(pumpUntil(nullptr, [this] {
        const auto& regions = controller->webView().cursorRegions();
        return std::any_of(regions.begin(), regions.end(), [](const auto& r) { return r.cursor == CursorKind::pointer; }) &&
               std::any_of(regions.begin(), regions.end(), [](const auto& r) { return r.cursor == CursorKind::text; });
    }, kWait));
}

// libXtst's one entry used here, loaded at run time: Debian installs the
// library with GTK but not its development header.
using FakeKeyEvent = int (*)(Display*, unsigned int keycode, int isPress, unsigned long delay);

// Looks the function up once and keeps the answer. Null means that the library or its symbol is
// absent, and the key test is then skipped.
FakeKeyEvent fakeKeyEvent()
{
    static FakeKeyEvent function = [] {
        void* library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        return library ? reinterpret_cast<FakeKeyEvent>(dlsym(library, "XTestFakeKeyEvent")) : nullptr;
    }();
    return function;
}

TEST_F(PreviewWindow, EditingKeysTakeOnlyPlainControl)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!GDK_IS_X11_DISPLAY(display) || !fakeKeyEvent()) GTEST_SKIP() << "needs X11 with the XTEST extension";
    ASSERT_TRUE(prepareAndWait(dir.write("keys.md", "Some words to select.\n")));
    std::vector<EditingCommand> commands;
    // This only observes the commands; the selection and the copy still take place, as the last
    // two checks show.
    controller->webView().onEditingCommand = [&](EditingCommand command) { commands.push_back(command); };

    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    // The surface has its X window by now, since SetUp waited until the preview was visible.
    const Window xwindow = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window)));
    XRaiseWindow(xdisplay, xwindow);
    // Simulated keys go to the window with the X focus, so the test sets it directly and does not
    // count on a window manager to do so.
    XSetInputFocus(xdisplay, xwindow, RevertToParent, CurrentTime);
    gtk_widget_grab_focus(controller->webView().widget());
    // Both are needed: an active window lets keys in, and the focus inside it sends them to the
    // web view.
    ASSERT_TRUE(pumpUntil(nullptr, [&] {
        return gtk_window_is_active(GTK_WINDOW(window)) && gtk_widget_has_focus(controller->webView().widget());
    }, kWait));

    // Holds the modifiers down, taps the key and lets the modifiers go, so that none of them leaks
    // into the next press. XTEST takes keycodes, which depend on the server's keyboard map, so
    // each keysym is translated first. The flush sends off what Xlib has buffered.
    const auto press = [&](std::initializer_list<KeySym> modifiers, KeySym key) {
        for (KeySym modifier : modifiers) fakeKeyEvent()(xdisplay, XKeysymToKeycode(xdisplay, modifier), True, 0);
        fakeKeyEvent()(xdisplay, XKeysymToKeycode(xdisplay, key), True, 0);
        fakeKeyEvent()(xdisplay, XKeysymToKeycode(xdisplay, key), False, 0);
        for (KeySym modifier : modifiers) fakeKeyEvent()(xdisplay, XKeysymToKeycode(xdisplay, modifier), False, 0);
        XFlush(xdisplay);
    };
    press({XK_Control_L}, XK_a);
    press({XK_Control_L, XK_Shift_L}, XK_c);
    press({XK_Alt_L}, XK_c);
    press({XK_Control_L, XK_Alt_L}, XK_c);
    press({XK_Control_L}, XK_c);
    // Key events arrive in order: once the last press has run, the three
    // before it have been decided.
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return commands.size() >= 2; }, kWait));
    // Of the five presses only Control+A and the last Control+C count. Had Shift or Alt been
    // overlooked in the three between them, more copies would stand in the list.
    EXPECT_EQ(commands, (std::vector<EditingCommand>{EditingCommand::selectAll, EditingCommand::copy}));
    EXPECT_EQ(evaluate("window.getSelection().toString().trim()"), "Some words to select.");
    // The selection runs to the end of the page, so the copy ends with its line break.
    EXPECT_TRUE(pumpUntil(nullptr, [this] { return clipboardText() == "Some words to select.\n"; }, kWait))
        << clipboardText();
}

}  // namespace
}  // namespace sorvane::glimpsa::ui

int main(int argc, char** argv)
{
    // GTK has to be running before the first fixture makes a window. Without a display gtk_init
    // ends the program here.
    gtk_init();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
