// Document windows as tabs of one window: the tabbing setting, "Open in New
// Tab" from the project navigator, and closing tabs.
#include "DocumentWindowFixture.h"

#include "app/core/WorkerDocumentReader.h"
#include "app/launch/MarkdownDocumentController.h"
#include "document/DocumentWindowFind.h"
#include "document/DocumentWindowOpenTargets.h"
#include "document/DocumentTabGroup.h"
#include "document/DocumentWindowToolbar.h"
#include "document/DocumentWindowQuickOpen.h"
#include "document/toolbar/CustomizeToolbarDialog.h"
#include "support/WindowPicture.h"
#include "support/X11BellListener.h"
#include "support/X11WindowCapture.h"

#include <giomm/simpleaction.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/settings.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>


namespace sorvane::document::test {
namespace {

class NoMarkdownType final : public MarkdownHandlerRegistry {
public:
    std::optional<std::string> markdownContentType() override { return std::nullopt; }
    std::optional<std::string> defaultHandlerID(const std::string&) override { return std::nullopt; }
    void requestDefaultHandler(const std::string&, const std::string&) override {}
};

class DocumentTabsTest : public DocumentWindowFixture {
protected:
    DocumentTabsTest() { useMarkdownHandlers(&noMarkdownType); }
    ~DocumentTabsTest() override
    {
        app::documentOpenFlags() = {};
        documentController = nullptr;
    }

    std::shared_ptr<DocumentWindowController> shown(const std::string& name, const std::string& text)
    {
        auto window = makeWindow(dir.write(name, text));
        if (!window) return nullptr;
        window->present();
        if (!waitUntil([&] { return window->previewViewController().hasPaintedFirstDocument(); })) return nullptr;
        return window;
    }

    // Two documents shown as tabs, the second in the first one's window;
    // nulls when either did not show or the second opened on its own.
    std::pair<std::shared_ptr<DocumentWindowController>, std::shared_ptr<DocumentWindowController>> shownAsTwoTabs(
        const std::string& secondText = "# Second\n")
    {
        defaults->setBool(kOpensDocumentsInTabsKey, true);
        auto first = shown("first.md", "# First\n");
        auto second = first ? shown("second.md", secondText) : nullptr;
        if (!second || !second->tabGroup()) return {};
        return {first, second};
    }

    // The toolbar customisation dialog of `tab`, asked for and on the
    // screen; null when it did not show.
    static CustomizeToolbarDialog* shownCustomiserOf(DocumentWindowController& tab)
    {
        if (!waitUntil([&] { return tab.toolbar() != nullptr; })) return nullptr;
        tab.toolbar()->presentCustomizeDialog();
        auto* dialog = tab.toolbar()->customizeDialog();
        if (!dialog || !waitUntil([&] { return dialog->get_mapped(); })) return nullptr;
        return dialog;
    }

    static std::string tabTitle(DocumentTabGroup& group, int page)
    {
        auto* label = group.notebook().get_tab_label(*group.notebook().get_nth_page(page));
        auto* title = label ? label->get_first_child() : nullptr;
        return title ? std::string(gtk_label_get_text(GTK_LABEL(title->gobj()))) : "";
    }

    NoMarkdownType noMarkdownType;
    app::WorkerDocumentReader reader;
    std::unique_ptr<app::MarkdownDocumentController> controller;
};

TEST_F(DocumentTabsTest, DocumentsOpenAsTabsOfOneWindowWithTheSetting)
{
    defaults->setBool(kOpensDocumentsInTabsKey, true);
    auto first = shown("first.md", "# First\n");
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->tabGroup());
    auto second = shown("second.md", "# Second\n\nIts own text.\n");
    ASSERT_TRUE(second);

    auto* group = first->tabGroup();
    ASSERT_TRUE(group);
    EXPECT_EQ(group, second->tabGroup());
    EXPECT_EQ(group->notebook().get_n_pages(), 2);
    EXPECT_EQ(&group->window(), &first->window());
    EXPECT_FALSE(second->window().get_visible());
    EXPECT_EQ(group->selected(), second.get());
    EXPECT_EQ(tabTitle(*group, 0), "first.md");
    EXPECT_EQ(tabTitle(*group, 1), "second.md");
    // Each tab keeps its own document.
    EXPECT_EQ(first->currentFileURL(), dir.path() / "first.md");
    EXPECT_EQ(second->currentFileURL(), dir.path() / "second.md");
    EXPECT_TRUE(settledScreenshot(first->window(), "document-tabs-two-documents.png"));

    // The title bar shows the selected tab's header bar, with its search field.
    auto showsHeaderOf = [&](DocumentWindowController& tab) {
        GtkWidget* titlebar = gtk_window_get_titlebar(GTK_WINDOW(first->window().gobj()));
        GtkWidget* shown = titlebar && GTK_IS_STACK(titlebar) ? gtk_stack_get_visible_child(GTK_STACK(titlebar)) : nullptr;
        return shown && gtk_widget_is_ancestor(GTK_WIDGET(tab.find().searchField().gobj()), shown);
    };
    EXPECT_TRUE(waitUntil([&] { return showsHeaderOf(*second); }));
    group->select(*first);
    EXPECT_TRUE(waitUntil([&] { return showsHeaderOf(*first); }));
    EXPECT_TRUE(first->isKeyWindow() || !first->window().is_active());
    EXPECT_FALSE(second->isKeyWindow());

    // The window's shortcuts reach the selected tab's window actions.
    int probes = 0;
    auto probe = Gio::SimpleAction::create("probe");
    probe->signal_activate().connect([&](const Glib::VariantBase&) { ++probes; });
    second->window().add_action(probe);
    group->select(*second);
    EXPECT_TRUE(waitUntil([&] { return showsHeaderOf(*second); }));
    GtkWidget* groupWindow = GTK_WIDGET(first->window().gobj());
    EXPECT_TRUE(gtk_widget_activate_action(groupWindow, "win.probe", nullptr));
    EXPECT_EQ(probes, 1);
    group->select(*first);
    EXPECT_TRUE(waitUntil([&] { return showsHeaderOf(*first); }));
    EXPECT_FALSE(gtk_widget_activate_action(groupWindow, "win.probe", nullptr));
    EXPECT_EQ(probes, 1);
    group->select(*second);
    EXPECT_TRUE(waitUntil([&] { return showsHeaderOf(*second); }));

    // A tab's alerts belong to the window that shows it.
    second->reportLoadFailure(app::MarkdownDocumentError{}, dir.path() / "gone.md", false);
    ASSERT_EQ(second->alerts().size(), 1u);
    EXPECT_EQ(second->alerts().front()->get_transient_for(), &first->window());
    second->alerts().front()->response(Gtk::ResponseType::OK);
    drainMainContext();

    // Closing one tab leaves a plain window; closing that closes the window.
    second->requestClose();
    EXPECT_FALSE(first->tabGroup());
    EXPECT_FALSE(second->tabGroup());
    EXPECT_TRUE(waitUntil([&] { return closedWindows.size() == 1; }));
    EXPECT_EQ(closedWindows[0], second.get());
    EXPECT_EQ(first->window().get_child(), &first->quickOpen().contentOverlay());
    EXPECT_TRUE(first->window().get_visible());
    first->requestClose();
    EXPECT_TRUE(waitUntil([&] { return closedWindows.size() == 2; }));
    EXPECT_FALSE(first->window().get_visible());
}

// The colour near the bottom right corner of `pane` as `window` draws it.
std::optional<std::array<int, 3>> colourNearTheCorner(Gtk::Window& window, Gtk::Widget& pane)
{
    graphene_point_t corner = GRAPHENE_POINT_INIT(float(pane.get_width() - 20), float(pane.get_height() - 20));
    graphene_point_t at;
    if (!gtk_widget_compute_point(GTK_WIDGET(pane.gobj()), GTK_WIDGET(window.gobj()), &corner, &at))
        return std::nullopt;
    GdkTexture* texture = sorvane::test::drawWindow(GTK_WIDGET(window.gobj()));
    if (!texture) return std::nullopt;
    const int width = gdk_texture_get_width(texture);
    std::vector<std::uint32_t> argb(std::size_t(width) * std::size_t(gdk_texture_get_height(texture)));
    gdk_texture_download(texture, reinterpret_cast<guchar*>(argb.data()), std::size_t(width) * 4);
    g_object_unref(texture);
    const std::uint32_t pixel = argb[std::size_t(at.y) * std::size_t(width) + std::size_t(at.x)];
    return std::array<int, 3>{int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff)};
}

// In the dark appearance a document lies on the window's dark background
// (28, 28, 28), in the preview and in the editor, in a window of its own and
// in a tab alike; the tabs' own surface does not show through the page.
TEST_F(DocumentTabsTest, ADocumentInATabHasTheDarkBackgroundOfItsOwnWindow)
{
    auto settings = Gtk::Settings::get_default();
    ASSERT_TRUE(settings);
    settings->property_gtk_application_prefer_dark_theme() = true;
    struct Case {
        const char* name;
        bool tabs;
    };
    for (const Case& c : {Case{"own window", false}, Case{"tab", true}}) {
        SCOPED_TRACE(c.name);
        defaults->setBool(kOpensDocumentsInTabsKey, c.tabs);
        auto first = shown(std::string(c.name) + "-first.md", "# First\n");
        auto second = shown(std::string(c.name) + "-second.md", "# Second\n");
        ASSERT_TRUE(first && second);
        EXPECT_EQ(second->tabGroup() != nullptr, c.tabs);
        auto& window = c.tabs ? first->window() : second->window();
        const std::string kind = c.tabs ? "tab" : "window";

        ASSERT_TRUE(previewDrawn(*second));
        ASSERT_TRUE(settledScreenshot(window, "document-dark-background-" + kind + ".png"));
        auto preview = colourNearTheCorner(window, second->previewViewController().view());
        ASSERT_TRUE(preview);
        for (int component : *preview) EXPECT_NEAR(component, 28, 3) << "preview";

        second->enterEditMode(false);
        ASSERT_TRUE(waitUntil([&] { return second->splitViewController().isEditorVisible(); }));
        auto* editor = second->splitViewController().cachedEditorViewController();
        ASSERT_TRUE(editor);
        ASSERT_TRUE(editorDrawn(*second));
        ASSERT_TRUE(settledScreenshot(window, "document-dark-background-" + kind + "-editor.png"));
        auto editing = colourNearTheCorner(window, editor->view());
        ASSERT_TRUE(editing);
        for (int component : *editing) EXPECT_NEAR(component, 28, 3) << "editor";

        second->requestClose();
        first->requestClose();
        drainMainContext();
    }
    settings->property_gtk_application_prefer_dark_theme() = false;
}

// A dark GTK theme (such as "Adwaita-dark", chosen on a desktop that sets no
// colour-scheme preference) turns the page's palette dark by itself: the
// document then lies on the dark window background too, also when the theme
// changes while the window is open, and back on white when it turns light.
TEST_F(DocumentTabsTest, ADarkThemeGivesTheDocumentTheDarkBackground)
{
    auto settings = Gtk::Settings::get_default();
    ASSERT_TRUE(settings);
    settings->property_gtk_application_prefer_dark_theme() = false;
    const Glib::ustring lightTheme = settings->property_gtk_theme_name().get_value();
    ASSERT_FALSE(lightTheme.raw().ends_with("-dark")) << lightTheme;
    struct Case {
        const char* name;
        bool turnsDarkWhileOpen;
    };
    for (const Case& c : {Case{"dark-theme-at-open", false}, Case{"dark-theme-while-open", true}}) {
        SCOPED_TRACE(c.name);
        if (!c.turnsDarkWhileOpen) settings->property_gtk_theme_name() = "Adwaita-dark";
        auto document = shown(std::string(c.name) + ".md", "# Dark theme\n\nSome text.\n");
        ASSERT_TRUE(document);
        ASSERT_TRUE(previewDrawn(*document));
        if (c.turnsDarkWhileOpen) settings->property_gtk_theme_name() = "Adwaita-dark";
        auto& window = document->window();
        ASSERT_TRUE(settledScreenshot(window, std::string(c.name) + ".png"));
        auto preview = colourNearTheCorner(window, document->previewViewController().view());
        ASSERT_TRUE(preview);
        for (int component : *preview) EXPECT_NEAR(component, 28, 3) << "preview";

        document->enterEditMode(false);
        ASSERT_TRUE(waitUntil([&] { return document->splitViewController().isEditorVisible(); }));
        auto* editor = document->splitViewController().cachedEditorViewController();
        ASSERT_TRUE(editor);
        ASSERT_TRUE(editorDrawn(*document));
        ASSERT_TRUE(settledScreenshot(window, std::string(c.name) + "-editor.png"));
        auto editing = colourNearTheCorner(window, editor->view());
        ASSERT_TRUE(editing);
        for (int component : *editing) EXPECT_NEAR(component, 28, 3) << "editor";

        settings->property_gtk_theme_name() = lightTheme;
        ASSERT_TRUE(settledScreenshot(window, std::string(c.name) + "-light-again.png"));
        editing = colourNearTheCorner(window, editor->view());
        ASSERT_TRUE(editing);
        for (int component : *editing) EXPECT_NEAR(component, 255, 3) << "editor back in the light theme";

        document->requestClose();
        drainMainContext();
    }
    settings->property_gtk_theme_name() = lightTheme;
}

// Following a link gives the document's title bar its back and forward
// buttons; the window keeps its width for them, in a tab as on its own, also
// when the documents' names are long.
TEST_F(DocumentTabsTest, TheWindowKeepsItsWidthWhenADocumentGainsBackAndForward)
{
    struct Case {
        const char* name;
        bool tabs;
    };
    for (const Case& c : {Case{"tab", true}, Case{"own window", false}}) {
        SCOPED_TRACE(c.name);
        defaults->setBool(kOpensDocumentsInTabsKey, c.tabs);
        const std::string name = std::string("Minutes of the planning meeting on the spring release (") + c.name;
        auto first = shown(name + ", first).md", "# First\n");
        auto second = shown(name + ", second).md", "# Second\n");
        ASSERT_TRUE(first && second);
        EXPECT_EQ(second->tabGroup() != nullptr, c.tabs);
        auto& window = c.tabs ? first->window() : second->window();
        const std::string kind = c.tabs ? "tab" : "window";
        ASSERT_TRUE(waitUntil([&] { return second->toolbar() != nullptr; }));
        auto navigation = second->toolbar()->navigationItem.lock();
        ASSERT_TRUE(navigation);
        EXPECT_FALSE(navigation->get_visible());
        ASSERT_TRUE(settledScreenshot(window, "document-" + kind + "-before-link.png"));
        const int width = window.get_width();

        const auto linked = dir.write(name + ", linked).md", "# Linked\n");
        second->navigate(FileURLTarget{linked, std::nullopt}, NavigationIntent::normal);
        ASSERT_TRUE(waitUntil([&] { return second->currentFileURL() == linked; }));
        ASSERT_TRUE(waitUntil([&] { return navigation->get_mapped(); }));
        ASSERT_TRUE(settledScreenshot(window, "document-" + kind + "-after-link.png"));
        EXPECT_EQ(window.get_width(), width);

        second->requestClose();
        first->requestClose();
        drainMainContext();
    }
}

TEST_F(DocumentTabsTest, WithoutTheSettingDocumentsOpenInWindowsOfTheirOwn)
{
    auto first = shown("first.md", "# First\n");
    auto second = shown("second.md", "# Second\n");
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->tabGroup());
    EXPECT_TRUE(second->window().get_visible());
    first->window().close();
    second->window().close();
}

TEST_F(DocumentTabsTest, OpenInNewTabFromTheNavigatorAddsATab)
{
    controller = std::make_unique<app::MarkdownDocumentController>(*factory, app::documentOpenFlags(), reader);
    documentController = controller.get();
    auto first = shown("first.md", "# First\n");
    ASSERT_TRUE(first);
    const auto other = dir.write("other.md", "# Other\n");
    first->sidebar().navigator().onOpenInNewTab(other);
    ASSERT_TRUE(waitUntil([&] { return controller->documents().size() == 1; }));
    auto opened = std::dynamic_pointer_cast<DocumentWindowController>(controller->documents()[0].windows[0]);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(waitUntil([&] { return opened->tabGroup() != nullptr; }));
    EXPECT_EQ(opened->tabGroup(), first->tabGroup());
    EXPECT_EQ(first->tabGroup()->notebook().get_n_pages(), 2);
    EXPECT_FALSE(app::documentOpenFlags().nextDocumentOpensInNewTab);

    // The window's own tab closes: the other tab's window takes the tabs over.
    first->tabGroup()->select(*first);
    first->requestClose();
    EXPECT_FALSE(opened->tabGroup());
    EXPECT_TRUE(opened->window().get_visible());
    EXPECT_EQ(opened->window().get_child(), &opened->quickOpen().contentOverlay());
    EXPECT_EQ(opened->currentFileURL(), other);
    EXPECT_TRUE(waitUntil([&] { return !closedWindows.empty() && closedWindows[0] == first.get(); }));
    opened->window().close();
}

// An Open dialog that answers with one file.
struct ChoosingOpenPanel final : app::OpenPanel {
    explicit ChoosingOpenPanel(std::filesystem::path choice) : choice(std::move(choice)) {}
    void configure(const app::OpenPanelConfiguration&) override {}
    void begin(std::function<void(app::OpenPanelResponse, std::vector<std::filesystem::path>)> completion) override
    {
        Glib::signal_idle().connect_once([completion, choice = choice] { completion(app::OpenPanelResponse::ok, {choice}); });
    }
    std::filesystem::path choice;
};

// The quick-open command of a tab, given again, brings forward the window
// that shows the tab; the tab's own window stays hidden.
TEST_F(DocumentTabsTest, TheQuickOpenCommandOfATabStaysInTheWindowThatShowsIt)
{
    auto [first, second] = shownAsTwoTabs();
    ASSERT_TRUE(first && second);
    auto& window = first->window();
    window.present();
    ASSERT_TRUE(waitUntil([&] { return window.is_active(); }));
    auto presented = [&] {
        auto* model = second->quickOpen().paletteModel();
        return model && model->isPresented();
    };

    second->searchForDocument();
    ASSERT_TRUE(waitUntil(presented));
    // Again: the same palette comes forward.
    second->searchForDocument();
    drainMainContext();
    EXPECT_FALSE(second->window().get_visible());
    ASSERT_TRUE(presented());
    EXPECT_TRUE(settledScreenshot(window, "document-tabs-quick-open-of-second-tab.png"));
    ASSERT_TRUE(second->quickOpen().palette()->onKey(GDK_KEY_Escape, {}));
    EXPECT_TRUE(waitUntil([&] { return !presented(); }));
}

// How many pixels of `pane` are dark (text) in `picture`, a picture of
// `window`; -1 when there is no picture or the pane is not in the window.
int darkPixelsOf(GdkTexture* picture, Gtk::Window& window, Gtk::Widget& pane)
{
    graphene_rect_t bounds;
    if (!picture || !gtk_widget_compute_bounds(GTK_WIDGET(pane.gobj()), GTK_WIDGET(window.gobj()), &bounds)) return -1;
    const int width = gdk_texture_get_width(picture);
    const int height = gdk_texture_get_height(picture);
    std::vector<std::uint32_t> argb(std::size_t(width) * std::size_t(height));
    gdk_texture_download(picture, reinterpret_cast<guchar*>(argb.data()), std::size_t(width) * 4);
    int dark = 0;
    const int top = std::max(0, int(bounds.origin.y)), bottom = std::min(height, int(bounds.origin.y + bounds.size.height));
    const int left = std::max(0, int(bounds.origin.x)), right = std::min(width, int(bounds.origin.x + bounds.size.width));
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const std::uint32_t pixel = argb[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            // Opaque and dark: text, not the empty background.
            if ((pixel >> 24) > 200 && ((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff) < 3 * 100) ++dark;
        }
    return dark;
}

// Closing the other of two tabs leaves the page of the tab that stays drawn
// in its window, without a resize: whichever of the two is the window's own,
// whichever is selected, and with the editor shown.
TEST_F(DocumentTabsTest, TheTabLeftAfterTheOtherClosesShowsItsPage)
{
    defaults->setBool(kOpensDocumentsInTabsKey, true);
    struct Case {
        const char* name;
        bool closeTheWindowsOwnTab;
        bool closeTheSelectedTab;
        bool editing;
    };
    for (const Case& c : {Case{"second-selected", false, true, false}, Case{"second-behind", false, false, false},
                          Case{"first-selected", true, true, false}, Case{"first-behind", true, false, false},
                          Case{"second-selected-editing", false, true, true},
                          Case{"second-behind-editing", false, false, true},
                          Case{"first-selected-editing", true, true, true},
                          Case{"first-behind-editing", true, false, true}}) {
        SCOPED_TRACE(c.name);
        const std::string text = "# Heading of the page\n\nA paragraph of text that fills a line of the page.\n";
        auto first = shown(std::string(c.name) + " first.md", text);
        auto second = shown(std::string(c.name) + " second.md", text);
        ASSERT_TRUE(first && second);
        ASSERT_TRUE(second->tabGroup());
        auto& closing = c.closeTheWindowsOwnTab ? *first : *second;
        auto& left = c.closeTheWindowsOwnTab ? *second : *first;
        if (c.editing) {
            first->tabGroup()->select(left);
            left.enterEditMode(false);
            ASSERT_TRUE(waitUntil([&] { return left.splitViewController().isEditorVisible(); }));
            ASSERT_TRUE(editorDrawn(left));
        }
        first->tabGroup()->select(c.closeTheSelectedTab ? closing : left);
        ASSERT_TRUE(previewDrawn(c.closeTheSelectedTab ? closing : left));
        ASSERT_TRUE(settledScreenshot(first->window(), std::string("document-tabs-before-close-") + c.name + ".png"));

        closing.requestClose();
        ASSERT_FALSE(left.tabGroup());
        // The pages that show: the editor's (with the preview beside it when
        // the layout has one), or the preview's.
        std::vector<Gtk::Widget*> pages;
        auto* editor = left.splitViewController().cachedEditorViewController();
        if (c.editing && editor) pages.push_back(&editor->view());
        if (!c.editing || left.previewViewController().view().get_mapped())
            pages.push_back(&left.previewViewController().view());
        auto& window = left.window();
        auto onTheScreen = [&] {
            if (!window.get_mapped()) return false;
            for (auto* page : pages)
                if (!page->get_mapped() || page->get_width() <= 0 || page->get_height() <= 0 ||
                    page->get_root() != &window)
                    return false;
            return true;
        };
        ASSERT_TRUE(waitUntil(onTheScreen)) << "the page is in its own window again";
        // Each picture is taken after the window drew two more frames with
        // the pages mapped and laid out in it; a page that comes back shows
        // within a few; one that lost its picture stays blank.
        const std::string picture = std::string("document-tabs-left-after-close-") + c.name + ".png";
        std::vector<int> dark(pages.size(), -1);
        waitUntil([&] {
            sorvane::test::waitForTwoFrames(GTK_WIDGET(window.gobj()));
            if (!onTheScreen()) return false;
            GdkTexture* drawn = sorvane::test::drawWindow(GTK_WIDGET(window.gobj()));
            if (!drawn) return false;
            bool all = true;
            for (std::size_t i = 0; i < pages.size(); ++i) {
                dark[i] = darkPixelsOf(drawn, window, *pages[i]);
                all = all && dark[i] > 50;
            }
            g_object_unref(drawn);
            return all;
        });
        sorvane::test::saveWindowPicture(GTK_WIDGET(window.gobj()), picture);
        for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_GT(dark[i], 50) << "page " << i << " is drawn";
        left.requestClose();
        drainMainContext();
    }
}

// The error bells of a second tab ring on the window that shows it, not on
// the tab's own hidden window (which has nothing to ring on).
TEST_F(DocumentTabsTest, TheBellsOfASecondTabRingOnTheWindowThatShowsIt)
{
    auto [first, second] = shownAsTwoTabs("");
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(waitUntil([&] { return second->toolbar() != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return first->window().get_mapped(); }));

    sorvane::test::X11BellListener bells(first->window().get_display()->gobj());
    ASSERT_TRUE(bells.listening());
    const unsigned long shownWindow = sorvane::test::x11WindowID(GTK_WIDGET(first->window().gobj()));
    ASSERT_NE(shownWindow, 0ul);

    struct Case {
        const char* name;
        std::function<void()> ring;
    };
    const Case cases[] = {
        {"save with nothing to save", [&] { ASSERT_TRUE(second->window().activate_action("win.save")); }},
        {"copy of an empty document", [&] { second->toolbar()->copyMarkdownToPasteboard(); }},
        {"open in an AI app without one", [&] { second->openTargets().openInLLMPrimaryAction(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bells.take();
        c.ring();
        std::vector<unsigned long> rungOn;
        EXPECT_TRUE(waitUntil([&] { return !(rungOn = bells.take()).empty(); })) << "a bell rang";
        for (unsigned long window : rungOn) EXPECT_EQ(window, shownWindow);
    }
}

// The toolbar's customisation dialog of a second tab belongs to the window
// that shows the tab: modal to it, not to the tab's own hidden window.
TEST_F(DocumentTabsTest, TheToolbarCustomiserOfASecondTabBelongsToTheWindowThatShowsIt)
{
    auto [first, second] = shownAsTwoTabs();
    ASSERT_TRUE(first && second);
    auto* dialog = shownCustomiserOf(*second);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->get_transient_for(), &first->window());
    EXPECT_TRUE(dialog->get_modal());
    EXPECT_FALSE(second->window().get_visible());
    EXPECT_TRUE(settledScreenshot(*dialog, "document-tabs-toolbar-customiser-of-second-tab.png"));
    dialog->close();
    drainMainContext();
}

// While a dialog is modal over the window that shows a tab, the tab's
// quick-open command opens no palette behind it.
TEST_F(DocumentTabsTest, TheQuickOpenCommandOfATabWaitsForTheDialogOverItsWindow)
{
    auto [first, second] = shownAsTwoTabs();
    ASSERT_TRUE(first && second);
    auto* dialog = shownCustomiserOf(*second);
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->get_transient_for(), &first->window());

    EXPECT_TRUE(second->quickOpen().hasAttachedSheet());
    second->searchForDocument();
    EXPECT_FALSE(second->quickOpen().paletteModel()) << "no palette begun behind the dialog";
    dialog->close();
    drainMainContext();
}

TEST_F(DocumentTabsTest, TheNewTabCommandOpensTheChoiceAsATab)
{
    controller = std::make_unique<app::MarkdownDocumentController>(*factory, app::documentOpenFlags(), reader);
    documentController = controller.get();
    const auto chosen = dir.write("chosen.md", "# Chosen\n");
    makeOpenPanel = [chosen](Gtk::Window&) { return std::make_unique<ChoosingOpenPanel>(chosen); };
    auto first = shown("first.md", "# First\n");
    ASSERT_TRUE(first);
    first->newDocumentTab();
    ASSERT_TRUE(waitUntil([&] { return first->tabGroup() && first->tabGroup()->members().size() == 2; }));
    auto* opened = first->tabGroup()->members()[1];
    EXPECT_EQ(opened->currentFileURL(), chosen);
    EXPECT_EQ(app::documentOpenFlags(), app::DocumentOpenFlags{});
    opened->requestClose();
    first->requestClose();
    EXPECT_TRUE(waitUntil([&] { return closedWindows.size() == 2; }));
}

}  // namespace
}  // namespace sorvane::document::test
