// The editor of a document window under real keys from the X server: typing,
// Ctrl+S and Escape; the reading position it opens at; closing it.
#include "DocumentWindowFixture.h"
#include "RealKeyboard.h"

#include "document/DocumentWindowEditing.h"
#include "editor/core/EditorPageCalls.h"
#include "support/TempDir.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace sorvane::document::test {
namespace {

using sorvane::test::readFile;

// Each test opens a real file in a shown window, enters the editor, then acts on it. The page
// answers asynchronously, so effects are polled with waitUntil instead of being checked straight
// after the action.
class DocumentWindowEditModeTest : public DocumentWindowFixture {
protected:
    // Activates the button as a widget, so no pointer position matters, and reports whether the
    // editor became visible.
    static bool enterWithTheButton(DocumentWindowController& window) {
        gtk_widget_activate(GTK_WIDGET(window.editing().editButton().gobj()));
        return waitUntil([&] { return window.splitViewController().isEditorVisible(); });
    }

};

TEST_F(DocumentWindowEditModeTest, TypedKeysMarkEditedCtrlSSavesAndEscapeShowsTheText) {
    if (!haveRealKeyboard()) GTEST_SKIP() << "needs X11 with the XTEST extension";
    auto window = openShown("notes.md", "# Notes\n\nThe first line.\n");
    ASSERT_TRUE(window);
    ASSERT_TRUE(enterWithTheButton(*window));
    // Real keys go to whatever holds the keyboard focus, so the editor page must have it before
    // the first one is sent.
    ASSERT_TRUE(focusEditorPage(*window));
    typeText("Typed here. ");
    ASSERT_TRUE(waitUntil([&] { return subtitle(*window) == "Edited"; }));
    // The result comes back as JSON text, hence the outer quotes and the escaped newlines. The
    // typed words are expected ahead of the heading mark, so the caret must start at offset 0.
    ASSERT_TRUE(waitUntil([&] {
        return evaluateInEditor(*window, editor::getMarkdownCall()) == "\"Typed here. # Notes\\n\\nThe first line.\\n\"";
    })) << evaluateInEditor(*window, editor::getMarkdownCall());
    // Typing alone must leave the disk untouched; checked before Ctrl+S, while the two texts still
    // differ.
    EXPECT_EQ(readFile(file), "# Notes\n\nThe first line.\n");
    ASSERT_TRUE(editorDrawn(*window));
    ASSERT_TRUE(settledScreenshot(window->window(), "document-window-editor-typed.png"));

    pressKey(XK_s, {XK_Control_L});
    ASSERT_TRUE(waitUntil([&] { return readFile(file) == "Typed here. # Notes\n\nThe first line.\n"; }))
        << readFile(file);
    // The file can hold the new text before the window drops its mark, so this is a wait of its
    // own.
    ASSERT_TRUE(waitUntil([&] { return subtitle(*window).empty(); }));
    EXPECT_TRUE(window->isEditing());

    pressKey(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return !window->isEditing(); }));
    EXPECT_TRUE(waitUntil([&] {
        return evaluate(*window, "return document.body.innerText.includes('Typed here.');") == "true";
    }));
}

TEST_F(DocumentWindowEditModeTest, TheEditorOpensAtThePreviewsScrollProgress) {
    std::string text;
    for (int i = 1; i <= 300; ++i) text += "Paragraph " + std::to_string(i) + " of a long note.\n\n";
    auto window = openShown("long.md", text);
    ASSERT_TRUE(window);
    auto& preview = window->previewViewController();
    // Waits until the layout is tall enough to leave a scroll range of over three visible heights,
    // which also keeps the divisions below away from zero.
    ASSERT_TRUE(waitUntil([&] {
        const auto m = preview.scrolling().currentScrollMetrics();
        return m.documentHeight > 4 * m.visibleHeight;
    }));
    const auto before = preview.scrolling().currentScrollMetrics();
    // The target is a share of the scrollable range, not of the whole height: 10000 tall with 1000
    // visible gives 0.6 * 9000 = 5400, and the wait below passes above 4950.
    preview.scrolling().scrollToDocumentY(0.6 * (before.documentHeight - before.visibleHeight), 0, 0);
    // The scroll has settled once the page reports the offset asked for.
    ASSERT_TRUE(waitUntil([&] {
        const auto m = preview.scrolling().currentScrollMetrics();
        return m.offset > 0.55 * (m.documentHeight - m.visibleHeight);
    }));
    const auto metrics = preview.scrolling().currentScrollMetrics();
    const double progress = metrics.offset / (metrics.documentHeight - metrics.visibleHeight);
    // Far enough from 0 that an editor opening at the top would fail the comparison at the end.
    ASSERT_GT(progress, 0.4);

    ASSERT_TRUE(enterWithTheButton(*window));
    // Measures the editor's own scroller if its content overflows, otherwise the page's scrolling
    // element.
    const std::string editorProgress = evaluateInEditor(*window, R"((() => {
        const s = document.querySelector('.cm-scroller');
        const e = s && s.scrollHeight > s.clientHeight ? s : document.scrollingElement;
        return e.scrollTop / (e.scrollHeight - e.clientHeight);
    })())");
    // Compares shares, not pixels, since source and preview differ in height.
    EXPECT_NEAR(std::stod(editorProgress), progress, 0.02) << editorProgress;
}

TEST_F(DocumentWindowEditModeTest, AnEditorWithNothingUnsavedClosesAtOnce) {
    auto window = openShown("calm.md", "Calm.\n");
    ASSERT_TRUE(window);
    ASSERT_TRUE(enterWithTheButton(*window));
    window->window().close();
    // No alert is answered here, so a question about unsaved text would keep this wait from
    // succeeding.
    ASSERT_TRUE(waitUntil([&] { return !closedWindows.empty(); }));
    EXPECT_FALSE(window->window().get_visible());
    EXPECT_EQ(readFile(file), "Calm.\n");
}

}  // namespace
}  // namespace sorvane::document::test
