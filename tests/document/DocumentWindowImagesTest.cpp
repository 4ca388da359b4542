// Pictures in a document window's editor: a real Ctrl+V through the X server
// with a picture or text on the clipboard, and renaming a pasted picture.
#include "DocumentWindowFixture.h"
#include "RealKeyboard.h"

#include "document/DocumentWindowEditing.h"
#include "editor/core/EditorPageCalls.h"
#include "preview/core/AssetURLs.h"
#include "support/ShownDialogs.h"
#include "support/TempDir.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <fstream>

namespace sorvane::document::test {
namespace {

namespace fs = std::filesystem;
using sorvane::test::readFile;

// Eight bytes that open a PNG file. None of them is zero, so the constant works as a C string, and
// the tests compare it with the first 8 bytes of a written file.
constexpr const char* kPNGSignature = "\x89PNG\r\n\x1a\n";

// Each test opens a document in the editor half of a real window, acts on it through the clipboard
// or an image click, and then compares three places: the document on disk, the picture folder
// beside it and the text or images the page holds. Results arrive asynchronously, so state is
// polled with waitUntil before it is asserted. Tests that paste press real keys and are skipped
// where that is impossible; the rename test needs no keyboard.
class DocumentWindowImagesTest : public DocumentWindowFixture {
protected:
    // Writes the document, shows it and switches to the editor. The preview must have painted
    // before the edit button is activated, and the editor must be visible before a test may use
    // it. gtest's ASSERT macros need a void function, so a failed step returns null and the caller
    // asserts on the window.
    std::shared_ptr<DocumentWindowController> openInEditor(const std::string& name, const std::string& text) {
        file = dir.write(name, text);
        auto window = makeWindow(file);
        if (!window) return nullptr;
        window->present();
        if (!waitUntil([&] { return window->previewViewController().hasPaintedFirstDocument(); })) return nullptr;
        auto& button = window->editing().editButton();
        gtk_widget_activate(GTK_WIDGET(button.gobj()));
        if (!waitUntil([&] { return window->splitViewController().isEditorVisible(); })) return nullptr;
        return window;
    }

    // Taken from the window's own widget, so the test fills the clipboard of the display on which
    // the paste happens.
    static GdkClipboard* clipboardOf(DocumentWindowController& window) {
        return gtk_widget_get_clipboard(GTK_WIDGET(window.window().gobj()));
    }

    /// A 96 by 64 colour gradient, as another program's copied picture.
    static GdkTexture* makeTexture() {
        constexpr int width = 96, height = 64;
        // Four bytes per pixel, row by row without padding: 96 * 64 * 4 = 24576 bytes. This must
        // match the format and the stride of width * 4 given to the texture below.
        std::string pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels += {char(x * 255 / width), char(y * 255 / height), char(160), char(255)};
        GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
        GdkTexture* texture = gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8A8, bytes, width * 4);
        // The texture holds its own reference to the bytes. The texture itself goes to the caller,
        // who must unref it.
        g_bytes_unref(bytes);
        return texture;
    }

    // Encodes the texture as a real PNG, for tests in which the page has to decode the file and
    // report its width.
    static std::string pngOf(GdkTexture* texture) {
        GBytes* png = gdk_texture_save_to_png_bytes(texture);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(png, &size));
        // The data pointer belongs to the GBytes, so the content is copied before the unref.
        std::string bytes(data, size);
        g_bytes_unref(png);
        return bytes;
    }

    static std::string editorText(DocumentWindowController& window) {
        // The editor's answer arrives as JSON text. Parsing with exceptions off turns malformed
        // input into a discarded value instead of a throw.
        const auto json = nlohmann::json::parse(evaluateInEditor(window, editor::getMarkdownCall()), nullptr, false);
        // An answer that is not a string is returned in parentheses, so a failing comparison
        // prints what came back instead of an empty text.
        return json.is_string() ? json.get<std::string>() : "(" + json.dump() + ")";
    }

    /// The shown dialog with `cssClass`, or null.
    static GtkWidget* shownDialog(const char* cssClass) {
        return sorvane::test::shownToplevel(cssClass);
    }

    /// Presses the dialog's button labelled `label`.
    static bool answerDialog(GtkWidget* dialog, const std::string& label) {
        return sorvane::test::pressDialogButton(dialog, label);
    }

    // Finds the name field among the direct children of the dialog's message area; an entry nested
    // deeper is not found and gives null. GTK marks the message dialog calls as deprecated, hence
    // the guards.
    static GtkWidget* entryOf(GtkWidget* dialog) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
        G_GNUC_END_IGNORE_DEPRECATIONS
        for (GtkWidget* child = gtk_widget_get_first_child(area); child; child = gtk_widget_get_next_sibling(child))
            if (GTK_IS_ENTRY(child)) return child;
        return nullptr;
    }

    /// The page reports a click on the picture `image`, as its image widget does.
    static void clickImage(DocumentWindowController& window, const fs::path& image) {
        const auto folder = preview::assetBaseURLString(image.parent_path());
        // The file name is percent-encoded, so "beach day.png" is sent as "beach%20day.png" after
        // the folder's URL.
        const auto src = folder + preview::percentEncodeLinkPath(image.filename().string());
        // Dumping the URL as JSON yields a quoted and escaped JavaScript string. The closing true
        // gives the script a plain value to return, whatever postMessage returns.
        evaluateInEditor(window, "window.webkit.messageHandlers.mdEditorHost.postMessage({ kind: 'imageClick', src: " +
                                     nlohmann::json(src).dump() + " }); true");
    }

    // Path of the document under test, set by openInEditor and read back by the tests to see what
    // was saved.
    fs::path file;
};

TEST_F(DocumentWindowImagesTest, CtrlVWithAPictureWritesNumberedFilesAndSavesTheirReferences) {
    if (!haveRealKeyboard()) GTEST_SKIP() << "needs X11 with the XTEST extension";
    auto window = openInEditor("Trip Plan.md", "Trip.\n");
    ASSERT_TRUE(window);
    // Real key events go to whatever has the focus, so the page must have it before the first key
    // press.
    ASSERT_TRUE(focusEditorPage(*window));
    const fs::path pictures = dir / "Trip Plan-pictures";

    GdkTexture* texture = makeTexture();
    gdk_clipboard_set_texture(clipboardOf(*window), texture);
    // The clipboard keeps its own reference, so the picture stays available for the second paste
    // below.
    g_object_unref(texture);
    pressKey(XK_v, {XK_Control_L});
    // The reference lands before "Trip." because the caret is at the start of the text. The folder
    // has a space in its name on disk but %20 in the link. The test never asks for a save, so
    // reaching this text shows that the paste saved the document itself.
    ASSERT_TRUE(waitUntil([&] { return readFile(file) == "![1](Trip%20Plan-pictures/1.png)Trip.\n"; }))
        << readFile(file);
    EXPECT_EQ(readFile(pictures / "1.png").substr(0, 8), kPNGSignature);
    EXPECT_FALSE(window->hasUnsavedEditorChanges());

    // The same picture is pasted again and gets a file of its own, 2.png. Its reference follows
    // the first one, since the caret now stands behind that.
    pressKey(XK_v, {XK_Control_L});
    ASSERT_TRUE(waitUntil([&] { return fs::exists(pictures / "2.png"); }));
    EXPECT_TRUE(waitUntil([&] {
        return readFile(file) == "![1](Trip%20Plan-pictures/1.png)![2](Trip%20Plan-pictures/2.png)Trip.\n";
    })) << readFile(file);
    EXPECT_EQ(editorText(*window), readFile(file));
    // The page shows both pictures before the picture of the window is taken.
    ASSERT_TRUE(waitUntil([&] {
        // complete is also true for an image that failed to load, but its naturalWidth is then 0.
        // Requiring 96, the width of the texture, counts pictures that were really decoded.
        return evaluateInEditor(*window, "Array.from(document.querySelectorAll('.cm-md-image-preview img'))"
                                         ".filter(i => i.complete && i.naturalWidth === 96).length") == "2";
    }));
    ASSERT_TRUE(editorDrawn(*window));
    ASSERT_TRUE(settledScreenshot(GTK_WIDGET(window->window().gobj()), "document-window-pasted-pictures.png"));

    // Text on the clipboard is pasted as text; no picture is written.
    gdk_clipboard_set_text(clipboardOf(*window), "plain words ");
    pressKey(XK_v, {XK_Control_L});
    ASSERT_TRUE(waitUntil([&] { return editorText(*window).find("plain words ") != std::string::npos; }))
        << editorText(*window);
    // Lets work that is already queued run first, so that a wrongly written picture or an error
    // dialog has a chance to appear before the checks for their absence.
    drainMainContext();
    EXPECT_FALSE(fs::exists(pictures / "3.png"));
    EXPECT_EQ(shownDialog("image-paste-error"), nullptr);
}

TEST_F(DocumentWindowImagesTest, ThePictureAfterSevenJpgAndNotesPngIsEight) {
    if (!haveRealKeyboard()) GTEST_SKIP() << "needs X11 with the XTEST extension";
    // Neither file holds real image data, so the expected 8 rests on the names alone: 7.jpg counts
    // although its extension differs, and notes.png carries no number.
    dir.write("Trip Plan-pictures/7.jpg", "jpeg");
    dir.write("Trip Plan-pictures/notes.png", "png");
    auto window = openInEditor("Trip Plan.md", "");
    ASSERT_TRUE(window);
    ASSERT_TRUE(focusEditorPage(*window));
    GdkTexture* texture = makeTexture();
    gdk_clipboard_set_texture(clipboardOf(*window), texture);
    g_object_unref(texture);
    pressKey(XK_v, {XK_Control_L});
    ASSERT_TRUE(waitUntil([&] { return readFile(file) == "![8](Trip%20Plan-pictures/8.png)"; })) << readFile(file);
    EXPECT_EQ(readFile(dir / "Trip Plan-pictures/8.png").substr(0, 8), kPNGSignature);
}

TEST_F(DocumentWindowImagesTest, APictureThatCannotBeReadIsReported) {
    if (!haveRealKeyboard()) GTEST_SKIP() << "needs X11 with the XTEST extension";
    auto window = openInEditor("notes.md", "Notes.\n");
    ASSERT_TRUE(window);
    ASSERT_TRUE(focusEditorPage(*window));
    // A program that offers PNG data and then hands over none.
    GBytes* nothing = g_bytes_new_static("", 0);
    GdkContentProvider* empty = gdk_content_provider_new_for_bytes("image/png", nothing);
    g_bytes_unref(nothing);
    gdk_clipboard_set_content(clipboardOf(*window), empty);
    g_object_unref(empty);
    pressKey(XK_v, {XK_Control_L});
    GtkWidget* error = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (error = shownDialog("image-paste-error")) != nullptr; }));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gchar* text = nullptr;
    // g_object_get returns a new copy of the string, which is freed below. The comparison in
    // between is an EXPECT, so a mismatch still reaches the g_free.
    g_object_get(error, "text", &text, nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
    EXPECT_STREQ(text, "The clipboard does not contain an image.");
    g_free(text);
    ASSERT_TRUE(settledScreenshot(error, "document-window-image-paste-error.png"));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(error), GTK_RESPONSE_OK);
    G_GNUC_END_IGNORE_DEPRECATIONS
    ASSERT_NE(ok, nullptr);
    gtk_widget_activate(ok);
    ASSERT_TRUE(waitUntil([] { return shownDialog("image-paste-error") == nullptr; }));
    // A failed paste leaves nothing behind: no picture folder is created and the document keeps
    // its text.
    EXPECT_FALSE(fs::exists(dir / "notes-pictures"));
    EXPECT_EQ(readFile(file), "Notes.\n");
}

TEST_F(DocumentWindowImagesTest, RenamingAPictureRewritesItsReferencesAndACancelledSaveMovesItBack) {
    const std::string text = "A ![1](Trip%20Plan-pictures/1.png) picture.\n";
    dir.write("Trip Plan-pictures/1.png", "png");
    auto window = openInEditor("Trip Plan.md", text);
    ASSERT_TRUE(window);
    const fs::path pictures = dir / "Trip Plan-pictures";

    clickImage(*window, pictures / "1.png");
    GtkWidget* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = shownDialog("image-rename-alert")) != nullptr; }));
    GtkWidget* entry = entryOf(alert);
    ASSERT_NE(entry, nullptr);
    // The field offers the name without its extension. "beach day" is typed the same way and the
    // file becomes "beach day.png".
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "1");
    ASSERT_TRUE(settledScreenshot(alert, "document-window-image-rename.png"));
    gtk_editable_set_text(GTK_EDITABLE(entry), "beach day");
    ASSERT_TRUE(answerDialog(alert, "Rename"));
    // Only the link target changes; the alt text stays "1", and the space in the new name is
    // written as %20.
    const std::string renamed = "A ![1](Trip%20Plan-pictures/beach%20day.png) picture.\n";
    ASSERT_TRUE(waitUntil([&] { return readFile(file) == renamed; })) << readFile(file);
    EXPECT_TRUE(fs::exists(pictures / "beach day.png"));
    EXPECT_FALSE(fs::exists(pictures / "1.png"));
    EXPECT_TRUE(waitUntil([&] { return editorText(*window) == renamed; })) << editorText(*window);
    EXPECT_FALSE(window->hasUnsavedEditorChanges());

    // Another program changes the file; the conflict question is cancelled,
    // so the picture goes back to its name and the file keeps the other text.
    clickImage(*window, pictures / "beach day.png");
    ASSERT_TRUE(waitUntil([&] { return (alert = shownDialog("image-rename-alert")) != nullptr; }));
    // Written while the rename dialog is open, so the document on disk changes between the click
    // and the save that the rename starts.
    dir.write("Trip Plan.md", "Changed elsewhere.\n");
    gtk_editable_set_text(GTK_EDITABLE(entryOf(alert)), "sunset");
    ASSERT_TRUE(answerDialog(alert, "Rename"));
    GtkWidget* conflict = nullptr;
    // Waits until the rename dialog is gone as well, so that the conflict question is the one left
    // to answer.
    ASSERT_TRUE(waitUntil([&] {
        conflict = shownDialog("edit-session-alert");
        return conflict != nullptr && shownDialog("image-rename-alert") == nullptr;
    }));
    // The picture is moved before the document is saved: it already has its new name while the
    // question is open. That is why cancelling has to move it back.
    EXPECT_TRUE(fs::exists(pictures / "sunset.png"));
    ASSERT_TRUE(answerDialog(conflict, "Cancel"));
    ASSERT_TRUE(waitUntil([&] { return fs::exists(pictures / "beach day.png"); }));
    EXPECT_FALSE(fs::exists(pictures / "sunset.png"));
    EXPECT_EQ(readFile(file), "Changed elsewhere.\n");
}


TEST_F(DocumentWindowImagesTest, APictureTakingTheNumberOfARenamedOneShowsItselfNotTheOldOne) {
    if (!haveRealKeyboard()) GTEST_SKIP() << "needs X11 with the XTEST extension";
    GdkTexture* wide = makeTexture();
    // Both files are 96 pixels wide and the picture pasted later is 48, so the width tells which
    // content the page shows under a given name.
    dir.write("Trip-pictures/1.png", pngOf(wide));
    dir.write("Trip-pictures/2.png", pngOf(wide));
    g_object_unref(wide);
    auto window = openInEditor("Trip.md", "![1](Trip-pictures/1.png)\n\n![2](Trip-pictures/2.png)\n");
    ASSERT_TRUE(window);
    const fs::path pictures = dir / "Trip-pictures";
    // Lists each image as its src attribute and its decoded width, in page order, with 0 while it
    // is still loading. The editor takes a bare expression and the preview a function body with
    // return; both answer in JSON, hence the quotes in the expected texts.
    const auto widths = [&](bool editor) {
        const std::string list = editor ? "document.querySelectorAll('.cm-md-image-preview img')"
                                        : "document.querySelectorAll('article img')";
        const std::string script = "Array.from(" + list + ").map(i => i.getAttribute('src') + ' ' + (i.complete ? i.naturalWidth : 0)).join(', ')";
        return editor ? evaluateInEditor(*window, script) : evaluate(*window, "return " + script + ";");
    };
    ASSERT_TRUE(waitUntil([&] { return widths(true) == "\"Trip-pictures/1.png 96, Trip-pictures/2.png 96\""; }))
        << widths(true);

    // 2.png becomes cover.png, so the next picture is 2.png again.
    clickImage(*window, pictures / "2.png");
    GtkWidget* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = shownDialog("image-rename-alert")) != nullptr; }));
    gtk_editable_set_text(GTK_EDITABLE(entryOf(alert)), "cover");
    ASSERT_TRUE(answerDialog(alert, "Rename"));
    // Waits for the moved file and for the saved document, so the paste below starts from a
    // finished rename.
    ASSERT_TRUE(waitUntil([&] { return fs::exists(pictures / "cover.png") && !window->hasUnsavedEditorChanges(); }));

    ASSERT_TRUE(focusEditorPage(*window));
    // One uniform colour is enough, as only the width of 48 is checked. The buffer holds 48 * 32 *
    // 4 = 6144 bytes, in line with the stride of 48 * 4.
    std::string pixels(48 * 32 * 4, '\x7f');
    GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
    GdkTexture* narrow = gdk_memory_texture_new(48, 32, GDK_MEMORY_R8G8B8A8, bytes, 48 * 4);
    g_bytes_unref(bytes);
    gdk_clipboard_set_texture(clipboardOf(*window), narrow);
    g_object_unref(narrow);
    pressKey(XK_v, {XK_Control_L});
    ASSERT_TRUE(waitUntil([&] {
        return readFile(file) == "![2](Trip-pictures/2.png)![1](Trip-pictures/1.png)\n\n![2](Trip-pictures/cover.png)\n";
    })) << readFile(file);
    // If the page still showed the earlier picture for 2.png, its width would read 96 instead of
    // 48. The renamed picture keeps its 96 under cover.png.
    const std::string shown = "\"Trip-pictures/2.png 48, Trip-pictures/1.png 96, Trip-pictures/cover.png 96\"";
    EXPECT_TRUE(waitUntil([&] { return widths(true) == shown; }, 8000)) << widths(true);

    // The same button that opened the editor closes it again, and the preview must then list the
    // same sources and widths as the editor did.
    gtk_widget_activate(GTK_WIDGET(window->editing().editButton().gobj()));
    ASSERT_TRUE(waitUntil([&] { return !window->splitViewController().isEditorVisible(); }));
    EXPECT_TRUE(waitUntil([&] { return widths(false) == shown; }, 8000)) << widths(false);
}

}  // namespace
}  // namespace sorvane::document::test
