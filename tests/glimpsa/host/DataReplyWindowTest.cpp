/*
 * Opens the host's preview windows on a real display and checks what they show, report and do on a
 * key press. The attachment test takes the whole path: the built plug-in is loaded from its
 * description and turns a Markdown file into a reply, and a web view renders that reply while the
 * test questions the page through JavaScript. GTK, WebKit and X answer only while the main loop
 * runs, so the tests pump it until a condition holds.
 */
#include "glimpsa/host/HostWindows.h"
#include "glimpsa/host/LoadedPlugin.h"

#include "../ImageFixtures.h"
#include "support/MainContextPump.h"
#include "support/TempDir.h"
#include "support/WindowPicture.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <dlfcn.h>

// After gtest: X11 defines macros (None, Bool) that its headers use as names.
#include <gdk/x11/gdkx.h>

namespace sorvane::glimpsa::host {
namespace {

using sorvane::test::pumpUntil;
constexpr auto kWait = std::chrono::seconds(30);

// Runs a script in the page and pumps the main loop until the completion callback has run, so that
// callers can use it like a plain call. The result crosses over as JSON: a width of 240 comes back
// as the number 240.
nlohmann::json evaluate(WebKitWebView* view, const std::string& script)
{
    struct Answer {
        bool done = false;
        nlohmann::json value;
    } answer;
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Answer*>(data);
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
                char* json = jsc_value_to_json(value, 0);
                // With exceptions turned off, text that cannot be parsed gives a discarded value
                // instead of throwing through GLib's C code.
                out->value = nlohmann::json::parse(json ? json : "null", nullptr, false);
                g_free(json);
                g_object_unref(value);
            }
            // Set on failure too: a script that throws ends the wait with a null value instead of
            // using up the time limit.
            out->done = true;
        },
        &answer);
    EXPECT_TRUE(pumpUntil(nullptr, [&] { return answer.done; }, kWait));
    return answer.value;
}

// The build's Glimpsa plug-in, loaded; a failure fails the test with its reason.
std::optional<LoadedPlugin> loadBuiltPlugin()
{
    const std::filesystem::path keyFile =
        std::filesystem::path(std::getenv("SORVANE_BINARY_DIR")) / "lib/sorvane/glimpsa/glimpsa.plugin";
    std::string error;
    const auto description = readPluginDescription(keyFile, error);
    if (!description) {
        ADD_FAILURE() << error;
        return std::nullopt;
    }
    auto plugin = LoadedPlugin::open(*description, error);
    if (!plugin) ADD_FAILURE() << error;
    return plugin;
}

TEST(DataReplyWindow, ShowsThePageWithItsAttachmentsServedAsCid)
{
    const auto plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);

    sorvane::test::TempDir dir("glimpsa-data-window");
    dir.write("art/band.png", test::swatchPNG(240, 40));
    const auto file = dir.write("notes.md", "# Data reply\n\nThe picture travels as an attachment:\n\n"
                                            "![band](art/band.png)\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
    GlimpsaEnvironment environment{nullptr, [](void*) { return 0; }, nullptr};
    GlimpsaReply* reply = plugin->provideReply(file.c_str(), &environment, nullptr);
    ASSERT_NE(reply, nullptr);
    ASSERT_EQ(reply->attachment_count, 1u);

    GtkWidget* window = makePreviewWindow(file);
    GtkWidget* view = makeDataReplyView(*reply);
    gtk_window_set_child(GTK_WINDOW(window), view);
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view)); }, kWait));
    EXPECT_EQ(evaluate(WEBKIT_WEB_VIEW(view), "document.querySelector('img').getAttribute('src')"), "cid:md-asset-0");
    // naturalWidth stays 0 until the picture has loaded, then gives the 240 passed to swatchPNG,
    // which proves that the cid address was served.
    EXPECT_TRUE(pumpUntil(nullptr, [&] {
        return evaluate(WEBKIT_WEB_VIEW(view), "document.querySelector('img').naturalWidth") == 240;
    }, kWait));
    int width = 0, height = 0;
    gtk_window_get_default_size(GTK_WINDOW(window), &width, &height);
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 900);

    // decode() waits for the pixels, and the second animation frame starts only after the first
    // has had its turn to paint, so the screenshot includes the picture. The trailing 1 gives
    // evaluate a plain number instead of a promise.
    evaluate(WEBKIT_WEB_VIEW(view), "window.shown = false; document.querySelector('img').decode().then(() => "
                                    "requestAnimationFrame(() => requestAnimationFrame(() => { window.shown = true; }))); 1");
    EXPECT_TRUE(pumpUntil(nullptr, [&] { return evaluate(WEBKIT_WEB_VIEW(view), "window.shown") == true; }, kWait));
    EXPECT_TRUE(sorvane::test::saveScreenshot(window, "glimpsa-data-window.png"));
    // The window goes first and the loop runs briefly, so the view is done with before the plug-in
    // frees the reply it was made from.
    gtk_window_destroy(GTK_WINDOW(window));
    sorvane::test::pumpFor(nullptr, std::chrono::milliseconds(20));
    plugin->freeReply(reply);
}

// File names are bytes; a name that is not UTF-8 must still give a window
// whose title GTK and the accessibility bus can take.
TEST(PreviewWindowTitle, NameThatIsNotUTF8IsShownWithReplacementCharacters)
{
    // In UTF-8, 0xE9 opens a three-byte sequence, which the space breaks off, so this one byte
    // becomes one U+FFFD. The title drops the folder and keeps the #.
    GtkWidget* window = makePreviewWindow("/tmp/caf\xe9 notes #1.md");
    const char* title = gtk_window_get_title(GTK_WINDOW(window));
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "caf\uFFFD notes #1.md");
    gtk_window_present(GTK_WINDOW(window));
    EXPECT_TRUE(pumpUntil(nullptr, [&] { return gtk_widget_get_mapped(window); }, kWait));
    gtk_window_destroy(GTK_WINDOW(window));
}

// A view preview that cannot read its file reports the reading error alone:
// closing the window it had made must not trip over the loop that never ran.
TEST(ViewWindow, ReadingErrorClosesItsWindowQuietly)
{
    const auto plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);
    sorvane::test::TempDir dir("glimpsa-view-window");
    const auto file = dir.write("latin1.md", "caf\xe9\n");

    int criticals = 0;
    // Counts GLib's own warnings and criticals, which would otherwise be printed without failing
    // the test.
    const guint handler = g_log_set_handler(
        "GLib", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); }, &criticals);
    EXPECT_EQ(runViewWindow(*plugin, file), 1);
    g_log_remove_handler("GLib", handler);
    EXPECT_EQ(criticals, 0);
}

// libXtst's one entry used here, loaded at run time: Debian installs the
// library with GTK but not its development header.
using FakeKeyEvent = int (*)(Display*, unsigned int keycode, int isPress, unsigned long delay);

FakeKeyEvent fakeKeyEvent()
{
    // The static makes the lookup happen once. Without the library or the symbol the result is
    // null, and the test that needs it is skipped.
    static FakeKeyEvent function = [] {
        void* library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        return library ? reinterpret_cast<FakeKeyEvent>(dlsym(library, "XTestFakeKeyEvent")) : nullptr;
    }();
    return function;
}

class PreviewWindowKeys : public testing::TestWithParam<KeySym> {};

TEST_P(PreviewWindowKeys, CloseTheWindow)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!GDK_IS_X11_DISPLAY(display) || !fakeKeyEvent()) GTEST_SKIP() << "needs X11 with the XTEST extension";
    GtkWidget* window = makePreviewWindow("notes.md");
    GtkWidget* entry = gtk_entry_new();
    gtk_window_set_child(GTK_WINDOW(window), entry);
    bool destroyed = false;
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
                     &destroyed);
    gtk_window_present(GTK_WINDOW(window));
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    // X refuses the input focus to a window that is not yet viewable, so mapping comes first.
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return gtk_widget_get_mapped(window); }, kWait));
    const Window xwindow = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window)));
    XRaiseWindow(xdisplay, xwindow);
    // XTEST keys go to whichever window has the X focus, so it is set directly, without relying on
    // a window manager.
    XSetInputFocus(xdisplay, xwindow, RevertToParent, CurrentTime);
    gtk_widget_grab_focus(entry);
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return gtk_window_is_active(GTK_WINDOW(window)); }, kWait));
    // The window takes the key before the focused entry could type it.
    const unsigned int keycode = XKeysymToKeycode(xdisplay, GetParam());
    fakeKeyEvent()(xdisplay, keycode, True, 0);
    fakeKeyEvent()(xdisplay, keycode, False, 0);
    XFlush(xdisplay);
    EXPECT_TRUE(pumpUntil(nullptr, [&] { return destroyed; }, kWait));
    // A window closed by the key has already been destroyed, so this runs only when the key
    // failed.
    if (!destroyed) gtk_window_destroy(GTK_WINDOW(window));
}

INSTANTIATE_TEST_SUITE_P(SpaceAndEscape, PreviewWindowKeys, testing::Values(XK_space, XK_Escape));

}  // namespace
}  // namespace sorvane::glimpsa::host

int main(int argc, char** argv)
{
    // gtk_init ends the program if no display can be opened, so none of the tests can run without
    // one.
    gtk_init();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
