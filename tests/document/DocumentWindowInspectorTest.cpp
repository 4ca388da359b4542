// The inspector of a document window: the facts of the rendered file, and
// the live refresh while editing, which keeps the chosen tab.
#include "DocumentWindowFixture.h"
#include "RealPointer.h"

#include "support/WindowPicture.h"

#include "document/DocumentWindowEditing.h"
#include "editor/core/EditorPageCalls.h"

#include <gtk/gtk.h>

namespace sorvane::document::test {
namespace {

class DocumentWindowInspectorTest : public DocumentWindowFixture {
protected:
};

TEST_F(DocumentWindowInspectorTest, ShowsTheRenderedFile) {
    auto window = openShown("notes.md", "---\ntitle: Trip\n---\n# Notes\n\nTwo words.\n");
    ASSERT_TRUE(window);
    const auto& metadata = window->inspector().metadata();
    EXPECT_EQ(metadata.fileName, "notes.md");
    EXPECT_EQ(metadata.fileURL, file);
    EXPECT_EQ(metadata.wordCount, 4);
    EXPECT_EQ(window->inspector().inspectorView().valueOf("File Name"), "notes.md");
    ASSERT_EQ(metadata.frontmatter.size(), 1u);
    EXPECT_EQ(metadata.frontmatter[0].key, "title");
}

TEST_F(DocumentWindowInspectorTest, LiveRefreshWhileEditingKeepsThePropertiesTab) {
    const std::string text = "---\ntitle: Trip\n---\nOne\n";
    auto window = openShown("notes.md", text);
    ASSERT_TRUE(window);
    auto& split = window->splitViewController();
    if (split.state().inspectorCollapsed) split.toggleInspectorCollapsed();
    auto& view = window->inspector().inspectorView();
    view.selectTab(panels::InspectorView::Tab::properties);

    auto& button = window->editing().editButton();
    ASSERT_TRUE(waitUntil([&] { return button.get_sensitive(); }));
    gtk_widget_activate(GTK_WIDGET(button.gobj()));
    ASSERT_TRUE(waitUntil([&] { return split.isEditorVisible(); }));
    // Three edits at the end, each waited for in the inspector.
    auto end = static_cast<std::int64_t>(text.size());
    for (int words = 2; words <= 4; ++words, end += 2) {
        evaluateInEditor(*window, editor::insertTextAtCall("x ", end, end));
        ASSERT_TRUE(waitUntil([&] { return window->inspector().metadata().wordCount == words; }))
            << window->inspector().metadata().wordCount;
        EXPECT_EQ(view.tab(), panels::InspectorView::Tab::properties);
    }
    EXPECT_EQ(view.valueOf("title"), "Trip");
}

// Real clicks: anywhere on the path row toggles it, while its reveal button
// reveals and leaves the row as it is.
TEST_F(DocumentWindowInspectorTest, ClicksOnThePathRowToggleItAndTheRevealButtonReveals) {
    if (!haveRealPointer()) GTEST_SKIP() << "needs X11 with the XTEST extension";
    auto window = openShown("notes.md", "# Notes\n");
    ASSERT_TRUE(window);
    auto& split = window->splitViewController();
    if (split.state().inspectorCollapsed) split.toggleInspectorCollapsed();
    auto& view = window->inspector().inspectorView();
    std::vector<std::filesystem::path> revealed;
    view.onReveal = [&](const std::filesystem::path& path) { revealed.push_back(path); };
    auto* row = view.pathRow();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(waitUntil([&] { return row->get_mapped() && row->get_width() > 0; }));

    clickAt(*window, GTK_WIDGET(row->gobj()), 12, 12);
    ASSERT_TRUE(waitUntil([&] { return view.isPathExpanded(); }));
    pump(400);  // past the double-click time, so the next click is a new one
    auto* button = view.revealButton();
    clickAt(*window, GTK_WIDGET(button->gobj()), button->get_width() / 2.0, button->get_height() / 2.0);
    ASSERT_TRUE(waitUntil([&] { return !revealed.empty(); }));
    EXPECT_EQ(revealed, (std::vector<std::filesystem::path>{file}));
    pump(400);
    EXPECT_TRUE(view.isPathExpanded());
    EXPECT_TRUE(settledScreenshot(window->window(), "inspector-in-window.png"));
    clickAt(*window, GTK_WIDGET(row->gobj()), 12, 12);
    ASSERT_TRUE(waitUntil([&] { return !view.isPathExpanded(); }));

    // The secondary button opens the menu and toggles nothing.
    pump(400);
    clickAt(*window, GTK_WIDGET(row->gobj()), 12, 12, 3);
    ASSERT_TRUE(waitUntil([&] { return view.pathMenu().get_visible(); }));
    EXPECT_FALSE(view.isPathExpanded());
    // The menu is a surface of its own, pictured alone.
    pump(300);
    EXPECT_TRUE(sorvane::test::saveWindowPicture(GTK_WIDGET(view.pathMenu().gobj()), "inspector-path-menu.png"));
    view.pathMenu().popdown();
}

}  // namespace
}  // namespace sorvane::document::test
