/*
 * Follows a link from its activation to its outcome: a scroll, a document callback, an approval
 * dialog, a launched application or nothing at all. Links are activated by a click in the page, by
 * a direct call to the handler, by a context menu message or by a menu action. The outcomes land
 * in the recording launcher, the fixture's `fragments` and `documents` lists, or the one current
 * dialog. As the page answers asynchronously, a test that clicks has to wait for an outcome before
 * it checks anything.
 */
#include "InteractionFixture.h"

#include "preview/core/AssetURLs.h"
#include "preview/interaction/ExternalLinkApprovalDialog.h"
#include "preview/interaction/LinkedDocumentOpener.h"
#include "preview/interaction/PreviewLinkHandler.h"
#include "preview/interaction/PreviewScrolling.h"
#include "render/links/LinkApproval.h"
#include "support/TempDir.h"
#include "support/WindowPicture.h"

#include <gtk/gtk.h>

#include <fstream>

namespace sorvane::preview::interaction {
namespace {

using test::pump;
using test::waitUntil;

// GtkDialog and its functions are deprecated in GTK 4, and the tests use them to read and answer
// the dialog. The matching end macro stands after the last test.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

class LinkHandlingTest : public test::InteractionFixture {
protected:
    // The base class creates the view, which the handler takes by reference, so it has to run
    // first. The two files give the relative links of the tests something real to point at.
    void SetUp() override {
        InteractionFixture::SetUp();
        links = std::make_unique<PreviewLinkHandler>(*view, PreviewLinkHandler::Dependencies{launcher, defaults});
        view->fragmentLinkActivated = [this](const std::string& fragment) { fragments.push_back(fragment); };
        view->localMarkdownLinkActivated = [this](const std::string& url) { documents.push_back(url); };
        std::ofstream(folder.path() / "notes.txt") << "notes";
        std::ofstream(folder.path() / "other.md") << "# Other";
    }
    // Several tests leave their dialog unanswered, and the current dialog is shared by the whole
    // process, so a leftover would be found by the next test. The handler goes before the base
    // class tears down the view it refers to.
    void TearDown() override {
        if (GtkWidget* dialog = ExternalLinkApprovalDialog::current()) gtk_window_destroy(GTK_WINDOW(dialog));
        links.reset();
        InteractionFixture::TearDown();
    }

    // A page of links, each with the id of its position, in the test's folder.
    void showLinks(const std::vector<std::string>& hrefs) {
        // Ids follow the position in `hrefs`: the second link is `l1`, which click(1) looks up.
        std::string html;
        for (std::size_t i = 0; i < hrefs.size(); ++i)
            html += "<p><a id=\"l" + std::to_string(i) + "\" href=\"" + hrefs[i] + "\">link</a></p>";
        // Tall enough to scroll: paragraphs are 100 pixels high.
        for (int i = 0; i < 20; ++i) html += "<p>x</p>";
        // With one link above it, the heading starts at 100 + 20 * 100 = 2100 pixels. The 2000
        // pixels of text below it exceed the window's height, so the heading can be scrolled right
        // to the top.
        html += "<h2 id=\"md-heading-0\">Part Two</h2>";
        for (int i = 0; i < 20; ++i) html += "<p>x</p>";
        show(html, folder.path());
    }

    // click() itself returns undefined; the trailing 0 gives the script a plain value to answer
    // with.
    void click(int index) { page("document.getElementById('l" + std::to_string(index) + "').click(); 0"); }

    // Answers null when no dialog came within five seconds, so callers check the result before
    // they use it.
    GtkWidget* waitForDialog() {
        waitUntil([] { return ExternalLinkApprovalDialog::current() != nullptr; }, 5000);
        return ExternalLinkApprovalDialog::current();
    }

    // g_object_get hands out a copy of the string, which is freed here; an unset property reads as
    // an empty string.
    static std::string dialogText(GtkWidget* dialog) {
        gchar* text = nullptr;
        g_object_get(dialog, "text", &text, nullptr);
        std::string result = text ? text : "";
        g_free(text);
        return result;
    }

    static std::string secondaryText(GtkWidget* dialog) {
        gchar* text = nullptr;
        g_object_get(dialog, "secondary-text", &text, nullptr);
        std::string result = text ? text : "";
        g_free(text);
        return result;
    }

    // The response is emitted directly, as if its button had been pressed. Draining the main
    // context then runs the work that is already queued, so callers can check the outcome on the
    // next line.
    static void answer(GtkWidget* dialog, render::LinkApprovalResponse response) {
        gtk_dialog_response(GTK_DIALOG(dialog), static_cast<int>(response));
        drainMainContext();
    }

    sorvane::test::TempDir folder;
    std::unique_ptr<PreviewLinkHandler> links;
    std::vector<std::string> fragments;
    std::vector<std::string> documents;
};

// Replaces the fixture's callback with one that records the fragment and also scrolls, which joins
// the link handler to PreviewScrolling. No element has the id `part-two`: the heading's id is
// `md-heading-0`, so the position has to come from documentYForFragment.
TEST_F(LinkHandlingTest, FragmentLinkScrollsToItsHeading) {
    PreviewScrolling scrolling(*view);
    view->fragmentLinkActivated = [&](const std::string& fragment) {
        fragments.push_back(fragment);
        scrolling.documentYForFragment(fragment, [&](std::optional<double> y) {
            if (y) scrolling.scrollToDocumentY(*y, 0, 0);
        });
    };
    showLinks({"#part-two"});
    click(0);
    ASSERT_TRUE(waitUntil([&] { return !fragments.empty(); }, 5000));
    EXPECT_EQ(fragments, std::vector<std::string>{"part-two"});
    // Adding the scroll offset to the distance from the window's top gives a position in the
    // document, which stays the same even if the scroll is already under way.
    const double top = page("document.getElementById('md-heading-0').getBoundingClientRect().top + window.scrollY");
    EXPECT_NEAR(settledScrollY(top, 1.0), top, 1.0);
    // The page itself never navigated.
    EXPECT_EQ(page("location.hash"), "");
}

// %C3%A9 is the UTF-8 encoding of é, so the two escaped bytes have to arrive as one character.
TEST_F(LinkHandlingTest, EncodedFragmentArrivesDecoded) {
    showLinks({"#caf%C3%A9"});
    click(0);
    ASSERT_TRUE(waitUntil([&] { return !fragments.empty(); }, 5000));
    EXPECT_EQ(fragments.front(), "café");
}

TEST_F(LinkHandlingTest, MarkdownLinkGoesToTheDocumentCallbackWithItsFragment) {
    showLinks({"other.md#part"});
    click(0);
    ASSERT_TRUE(waitUntil([&] { return !documents.empty(); }, 5000));
    // Built by GLib from the path, so that special characters in the temporary folder's name are
    // escaped in the expected address too. The fragment is added afterwards, because a # inside
    // the path would be escaped.
    gchar* uri = g_filename_to_uri((folder.path() / "other.md").c_str(), nullptr, nullptr);
    EXPECT_EQ(documents.front(), std::string(uri) + "#part");
    g_free(uri);
    EXPECT_EQ(ExternalLinkApprovalDialog::current(), nullptr);
}

TEST_F(LinkHandlingTest, LocalNonMarkdownFileAsksFirst) {
    showLinks({"notes.txt"});
    click(0);
    GtkWidget* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialogText(dialog), "Allow this document to open “Text Editor”?");
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(window));
    // Approvals are per scheme; a file gets no lasting one.
    EXPECT_EQ(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog),
                                                 static_cast<int>(render::LinkApprovalResponse::alwaysAllow)),
              nullptr);
    // Checked before the answer: showing the dialog must not open the file already.
    EXPECT_TRUE(launcher->openedFiles.empty());
    answer(dialog, render::LinkApprovalResponse::allow);
    EXPECT_EQ(launcher->openedFiles, std::vector<std::filesystem::path>{folder.path() / "notes.txt"});
}

// Cancelling has to do two things: leave the launcher untouched and clear the current dialog,
// since one that stayed current would hold back the next link.
TEST_F(LinkHandlingTest, CancelledFileStaysClosed) {
    showLinks({"notes.txt"});
    click(0);
    GtkWidget* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    answer(dialog, render::LinkApprovalResponse::cancel);
    EXPECT_TRUE(launcher->openedFiles.empty());
    EXPECT_EQ(ExternalLinkApprovalDialog::current(), nullptr);
}

// The second link writes its scheme in capitals, so it opens without a question only if the stored
// approval is compared regardless of case.
TEST_F(LinkHandlingTest, AlwaysAllowStoresTheApprovalAndTheNextLinkOpensWithoutAsking) {
    showLinks({"zotero://select/items/1", "ZOTERO://select/items/2"});
    click(0);
    GtkWidget* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialogText(dialog), "Allow this document to open “Zotero”?");
    EXPECT_EQ(secondaryText(dialog), "zotero://select/items/1");
    // A picture needs a window that is on screen and has been given a size; right after its
    // creation the dialog may have neither.
    ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_mapped(dialog) && gtk_widget_get_width(dialog) > 0; }, 5000));
    EXPECT_TRUE(sorvane::test::saveWindowPicture(dialog, "external-link-approval.png"));
    GtkWidget* always = gtk_dialog_get_widget_for_response(
        GTK_DIALOG(dialog), static_cast<int>(render::LinkApprovalResponse::alwaysAllow));
    ASSERT_NE(always, nullptr);
    EXPECT_STREQ(gtk_widget_get_tooltip_text(always), "Allow all zotero: links in documents and Glimpsa.");
    EXPECT_TRUE(launcher->openedURIs.empty());
    answer(dialog, render::LinkApprovalResponse::alwaysAllow);
    EXPECT_EQ(launcher->openedURIs, std::vector<std::string>{"zotero://select/items/1"});
    // The approval is kept under the scheme alone, without the rest of the address, which is why
    // it also covers items/2 below.
    EXPECT_EQ(defaults->boolValue("Sorvane.approvedLinkSchemes.initial.zotero"), true);

    click(1);
    // Waiting for the second address and then finding no dialog shows that the link went straight
    // to the launcher.
    ASSERT_TRUE(waitUntil([&] { return launcher->openedURIs.size() == 2; }, 5000));
    EXPECT_EQ(ExternalLinkApprovalDialog::current(), nullptr);
}

// A plain "allow" holds for one link: the first address opens, yet the next one of the same scheme
// brings up a dialog again.
TEST_F(LinkHandlingTest, AllowOpensOnceOnly) {
    showLinks({"zotero://a"});
    links->handleActivatedLink("zotero://a");
    GtkWidget* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    answer(dialog, render::LinkApprovalResponse::allow);
    EXPECT_EQ(launcher->openedURIs.size(), 1u);
    links->handleActivatedLink("zotero://b");
    EXPECT_NE(waitForDialog(), nullptr);
}

// Comparing the pointers shows that the first dialog is still the current one and was not replaced
// by one for the second link.
TEST_F(LinkHandlingTest, ASecondLinkWhileTheDialogShowsIsDropped) {
    showLinks({});
    links->handleActivatedLink("zotero://a");
    GtkWidget* first = waitForDialog();
    ASSERT_NE(first, nullptr);
    links->handleActivatedLink("zotero://b");
    EXPECT_EQ(ExternalLinkApprovalDialog::current(), first);
}

// No approval is stored for this scheme, so it must ask like any other, and nothing may open while
// the question stands.
TEST_F(LinkHandlingTest, TheApplicationsOwnSchemeAsksToo) {
    showLinks({});
    links->handleActivatedLink("velmora://open?path=/etc/passwd");
    EXPECT_NE(waitForDialog(), nullptr);
    EXPECT_TRUE(launcher->openedURIs.empty());
}

// Three of the four links open: HTTPS in capitals, mailto and the last https link. The javascript
// one must neither open nor ask.
TEST_F(LinkHandlingTest, WebLinksOpenAtOnceAndRefusedSchemesNever) {
    showLinks({"HTTPS://example.org/", "mailto:a@example.org", "javascript:void(0)", "https://example.org/last"});
    click(0);
    click(1);
    click(2);
    // Clicks reach the handler in order: once the last link has opened, the
    // refused one before it has been handled.
    click(3);
    ASSERT_TRUE(waitUntil([&] { return launcher->openedURIs.size() == 3; }, 20000));
    // The wait ends at exactly three addresses, so a refused link that had been opened as well
    // would show up here as a wrong last entry or a count that skipped three.
    ASSERT_EQ(launcher->openedURIs.size(), 3u);
    EXPECT_EQ(launcher->openedURIs.back(), "https://example.org/last");
    EXPECT_EQ(ExternalLinkApprovalDialog::current(), nullptr);
}

// RecordingLauncher names no application for this scheme, which leads to the message in place of
// the question.
TEST_F(LinkHandlingTest, SchemeWithoutApplicationSaysSo) {
    showLinks({});
    links->handleActivatedLink("nohandler:x");
    GtkWidget* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialogText(dialog), "No application can open this link");
}

// A vendor address has the scheme of the document's own files but belongs to the page's libraries,
// so it must reach neither the launcher, nor the dialog, nor the document callback.
TEST_F(LinkHandlingTest, VendorFilesAreIgnored) {
    showLinks({"md-asset:///__vendor/katex.min.js", "https://example.org/last"});
    click(0);
    // Handled in order: once the web link has opened, the vendor one was seen.
    click(1);
    ASSERT_TRUE(waitUntil([&] { return launcher->openedURIs.size() == 1; }, 20000));
    EXPECT_EQ(launcher->openedURIs, std::vector<std::string>{"https://example.org/last"});
    EXPECT_EQ(ExternalLinkApprovalDialog::current(), nullptr);
    EXPECT_TRUE(launcher->openedFiles.empty());
    EXPECT_TRUE(documents.empty());
}

// ---- The link menu ------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> items(GMenu* menu) {
    // Reads the menu into pairs of label and target. A null menu gives an empty list, and an item
    // without a label or target gets an empty string in its place. GLib returns a new string and a
    // new reference for each item, and both are released in the loop.
    std::vector<std::pair<std::string, std::string>> found;
    if (!menu) return found;
    for (int i = 0; i < g_menu_model_get_n_items(G_MENU_MODEL(menu)); ++i) {
        gchar* label = nullptr;
        g_menu_model_get_item_attribute(G_MENU_MODEL(menu), i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        GVariant* target = g_menu_model_get_item_attribute_value(G_MENU_MODEL(menu), i, G_MENU_ATTRIBUTE_TARGET,
                                                                 G_VARIANT_TYPE_STRING);
        found.emplace_back(label ? label : "", target ? g_variant_get_string(target, nullptr) : "");
        g_free(label);
        if (target) g_variant_unref(target);
    }
    return found;
}

// Stands in for the window's opener and notes the state of the flag at the moment of opening, as
// the handler may change it again once the document is open.
class RecordingOpener final : public LinkedDocumentOpener {
public:
    void openLinkedMarkdownDocument(const std::string& url, std::function<void()> completion) override {
        opened.push_back(url);
        separatelyWhenOpened = separately;
        // Completion is called before returning, so whatever the handler does afterwards is done
        // by the time the activation returns.
        completion();
    }
    void setOpensNextWindowSeparately(bool value) override { separately = value; }
    std::vector<std::string> opened;
    bool separately = false;
    bool separatelyWhenOpened = false;
};

TEST_F(LinkHandlingTest, LinkMenusOfferTheActionsThatApply) {
    showLinks({});
    const std::string base = assetBaseURLString(folder.path());
    gchar* fileURI = g_filename_to_uri((folder.path() / "other.md").c_str(), nullptr, nullptr);
    // The page addresses files by the asset base URL, while a new window and the clipboard get a
    // file address. The fragment is kept in both forms.
    const std::string file = std::string(fileURI) + "#x";
    g_free(fileURI);

    // The message is handed to the view as if the page's script had sent it, which saves a real
    // right click.
    view->handleScriptMessage({{"kind", "linkContextMenu"}, {"url", "https://example.org/"}});
    EXPECT_EQ(items(links->lastLinkMenu()),
              (std::vector<std::pair<std::string, std::string>>{{"Open Link", "https://example.org/"},
                                                                {"Copy Link", "https://example.org/"}}));
    view->handleScriptMessage({{"kind", "linkContextMenu"}, {"url", base + "other.md#x"}});
    EXPECT_EQ(items(links->lastLinkMenu()), (std::vector<std::pair<std::string, std::string>>{
                                                {"Open Link", base + "other.md#x"},
                                                {"Open Link in New Window", file},
                                                {"Copy Link", file}}));
    // A refused scheme builds no menu, so the one from the previous message must still be the
    // last.
    GMenu* before = links->lastLinkMenu();
    view->handleScriptMessage({{"kind", "linkContextMenu"}, {"url", "javascript:alert(1)"}});
    EXPECT_EQ(links->lastLinkMenu(), before);
}

TEST_F(LinkHandlingTest, OpenInNewWindowGoesThroughTheWindowsOpener) {
    showLinks({});
    auto opener = std::make_shared<RecordingOpener>();
    // The opener is looked up through the window, so it has to be installed before the action is
    // activated.
    LinkedDocumentOpener::install(GTK_WINDOW(window), opener);
    g_action_group_activate_action(G_ACTION_GROUP(links->actions()), "open-in-new-window",
                                   g_variant_new_string("file:///tmp/x.md"));
    EXPECT_EQ(opener->opened, std::vector<std::string>{"file:///tmp/x.md"});
    // The flag was set while the document opened and is cleared again afterwards; left set, it
    // would also affect the next window opened.
    EXPECT_TRUE(opener->separatelyWhenOpened);
    EXPECT_FALSE(opener->separately);
}

// A web address opens at once by a click, and the menu's action has to give the same result
// without a page being involved.
TEST_F(LinkHandlingTest, OpenLinkActsAsAClick) {
    showLinks({});
    g_action_group_activate_action(G_ACTION_GROUP(links->actions()), "open", g_variant_new_string("https://a.example/"));
    EXPECT_EQ(launcher->openedURIs, std::vector<std::string>{"https://a.example/"});
}

TEST_F(LinkHandlingTest, CopyLinkPutsTheTargetOnTheClipboard) {
    showLinks({});
    g_action_group_activate_action(G_ACTION_GROUP(links->actions()), "copy",
                                   g_variant_new_string("file:///tmp/x.md#part"));
    // The clipboard answers through the main loop, so the callback fills this struct while
    // waitUntil pumps. A failed read gives an empty text and still sets `done`, which ends the
    // wait and leaves the failure to the comparison.
    struct Read {
        bool done = false;
        std::string text;
    } read;
    gdk_clipboard_read_text_async(
        gtk_widget_get_clipboard(view->widget()), nullptr,
        [](GObject* clipboard, GAsyncResult* result, gpointer data) {
            auto* read = static_cast<Read*>(data);
            char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(clipboard), result, nullptr);
            read->text = text ? text : "";
            g_free(text);
            read->done = true;
        },
        &read);
    ASSERT_TRUE(waitUntil([&] { return read.done; }, 5000));
    EXPECT_EQ(read.text, "file:///tmp/x.md#part");
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace
}  // namespace sorvane::preview::interaction
