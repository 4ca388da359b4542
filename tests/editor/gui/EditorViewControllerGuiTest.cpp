/*
 * Drives an editor controller in a real window with a live WebKit page and checks both directions
 * of their exchange: the calls the host makes into the page and the messages the page posts back.
 * The fixture builds a new editor and window for each test, counts page loads and "ready" reports,
 * and turns the asynchronous load and script calls into blocking ones by pumping the main loop. A
 * test first loads a document and waits for its "ready"; only then do its scripts find an editor
 * to talk to. Later tests replace, end or split what the page holds and compare the host's text
 * with the page's.
 */
#include "editor/EditorViewController.h"
#include "editor/core/EditorPageCalls.h"
#include "preview/core/ThemeColorsSetting.h"
#include "render/settings/SharedDefaults.h"
#include "preview/core/AssetURLs.h"

#include "support/MainContextPump.h"
#include "support/TempDir.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <gtkmm/application.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>

// GTK, fontconfig and WebKit keep allocations until the process ends.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace {

using namespace sorvane;

// Page replies and GTK events arrive only while the main loop turns, so waiting has to pump it.
// The 20 seconds are a ceiling for the condition to come true, not a fixed delay.
bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
    return test::pumpUntil(nullptr, done, std::chrono::milliseconds(ms), std::chrono::milliseconds(1));
}

// One editor in one presented window for each test. Callbacks write to the fixture's counters, so
// TearDown has to cut or destroy whatever could still call them before the counters go.
class EditorViewControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Creating the application initialises gtkmm's wrappers.
        static auto application =
            Gtk::Application::create("app.sorvane.EditorViewControllerTest", Gio::Application::Flags::NON_UNIQUE);
        // Registering runs the application's startup, which initialises GTK, without entering its
        // main loop. The static pointer keeps the application alive for all tests of the suite.
        application->register_application();
    }

    void SetUp() override {
        editor = std::make_unique<editor::EditorViewController>();
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(800, 600);
        window->set_child(editor->view());
        window->present();
        // Only the start of a load counts, so a document put into the existing page leaves
        // pageLoads alone. The counter's address is the handler's data, and TearDown finds the
        // handler by it.
        g_signal_connect(editor->webView(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event,
                                                                           gpointer data) {
                             if (event == WEBKIT_LOAD_STARTED) ++*static_cast<int*>(data);
                         }),
                         &pageLoads);
        editor->events.editorDidBecomeReady = [this] { ++readies; };
    }
    void TearDown() override {
        // The handler has to go while the web view still exists, since the view belongs to the
        // editor released below.
        g_signal_handlers_disconnect_by_data(editor->webView(), &pageLoads);
        // Takes the editor's view out first, so that the window is not destroyed with the view
        // still inside it.
        window->unset_child();
        window.reset();
        editor.reset();
    }

    /// Loads `markdown` and waits for its "ready".
    bool loadAndWait(const std::string& markdown) {
        // Counted before the load, so that a "ready" from an earlier document does not end the
        // wait.
        const int before = readies;
        editor->load(markdown, dir.path());
        return waitUntil([&] { return readies > before; });
    }

    // Runs a script in the page and blocks until its answer is there. The answer is JSON: a string
    // comes back in quotes and true as the text "true". Without an answer the result is "failed",
    // which is not valid JSON and so equals no expected value.
    std::string evaluate(const std::string& script) {
        std::optional<std::string> answer;
        bool done = false;
        editor->evaluate(script, [&](std::optional<std::string> json) {
            answer = json;
            done = true;
        });
        waitUntil([&] { return done; });
        return answer.value_or("failed");
    }

    test::TempDir dir;
    std::unique_ptr<editor::EditorViewController> editor;
    std::unique_ptr<Gtk::Window> window;
    int pageLoads = 0;
    int readies = 0;
};

TEST_F(EditorViewControllerTest, LaterDocumentsLoadInPlaceUnlessTheyNeedMermaid) {
    ASSERT_TRUE(loadAndWait("# First\n"));
    EXPECT_EQ(pageLoads, 1);
    struct Step {
        const char* markdown;
        int pageLoadsAfter;
        bool mermaidPage;
    };
    // The steps run in order on one editor. Plain text stays in the first page, the diagram needs
    // a second page load, and the plain text after it stays on the Mermaid page: the count remains
    // 2 and the page still supports Mermaid.
    const Step steps[] = {
        {"# Second, plain\n", 1, false},
        {"```mermaid\ngraph TD; A-->B\n```\n", 2, true},
        {"# Plain again, on the Mermaid page\n", 2, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.markdown);
        ASSERT_TRUE(loadAndWait(step.markdown));
        EXPECT_EQ(pageLoads, step.pageLoadsAfter);
        EXPECT_EQ(editor->pageSession().pageSupportsMermaid(), step.mermaidPage);
        // The page answers in JSON, so the expected text is encoded the same way before comparing.
        EXPECT_EQ(evaluate(editor::getMarkdownCall()), nlohmann::json(step.markdown).dump());
    }
}

TEST_F(EditorViewControllerTest, EachMessageKindReachesItsCallbackAndMalformedOnesAreIgnored) {
    ASSERT_TRUE(loadAndWait("Text\n"));
    // Each callback adds one line with its arguments, so a case shows both which callback ran and
    // what reached it.
    std::vector<std::string> calls;
    auto& e = editor->events;
    e.contentDidChange = [&] { calls.push_back("dirty"); };
    e.cancelRequested = [&] { calls.push_back("cancel"); };
    e.formattingDidChange = [&](int heading, const std::set<std::string>& commands) {
        calls.push_back("formatting " + std::to_string(heading) + " " + std::to_string(commands.size()));
    };
    e.pasteImageRequested = [&](std::int64_t from, std::int64_t to) {
        calls.push_back("paste " + std::to_string(from) + " " + std::to_string(to));
    };
    e.imageClicked = [&](const std::filesystem::path& file) { calls.push_back("image " + file.filename().string()); };
    e.findCompletion = [&](const preview::interaction::FindResult& r) {
        calls.push_back("find " + std::to_string(r.index) + "/" + std::to_string(r.total));
    };
    e.showTablePopup = [&](const std::string& markdown) { calls.push_back("table " + markdown); };
    e.presentTableContextMenu = [&](const editor::TableContextMenuMessage& m) { calls.push_back("menu " + m.token); };

    struct Case {
        const char* body;      ///< posted by the page, as a script value
        const char* expected;  ///< the call it makes; "" for none
    };
    // The ignored messages each break one rule: a heading of 7, a command that is no string, a
    // start that is no number, a missing total or token, an image with a web address instead of a
    // file, an unknown kind, a bare number or an unknown word.
    const Case cases[] = {
        {"'dirty'", "dirty"},
        {"'cancel'", "cancel"},
        {"{ kind: 'formattingState', heading: 2, commands: ['bold', 'link'] }", "formatting 2 2"},
        {"{ kind: 'formattingState', heading: 7, commands: [] }", ""},
        {"{ kind: 'formattingState', heading: 1, commands: [3] }", ""},
        {"{ kind: 'pasteImage', from: 3, to: 7 }", "paste 3 7"},
        {"{ kind: 'pasteImage', from: 'x', to: 7 }", ""},
        {"{ kind: 'findResult', index: 1, total: 4 }", "find 1/4"},
        {"{ kind: 'findResult', index: 1 }", ""},
        {"{ kind: 'tablePopup', markdown: '| a |' }", "table | a |"},
        {"{ kind: 'tableContextMenu', token: '0:1:0' }", "menu 0:1:0"},
        {"{ kind: 'tableContextMenu' }", ""},
        {"{ kind: 'imageClick', src: 'https://example.org/a.png' }", ""},
        {"{ kind: 'nothing' }", ""},
        {"42", ""},
        {"'something else'", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        calls.clear();
        // Both messages are posted by one script, the marker second, so whatever the case causes
        // is in the list before the marker arrives.
        evaluate(std::string("window.webkit.messageHandlers.mdEditorHost.postMessage(") + c.body +
                 "); window.webkit.messageHandlers.mdEditorHost.postMessage('cancel'); true");
        // The trailing "cancel" marks the end of this case's messages.
        ASSERT_TRUE(waitUntil([&] { return !calls.empty() && calls.back() == "cancel"; }));
        // Drops the marker, which leaves only what the case itself caused: one call, or none where
        // the expected text is empty.
        calls.pop_back();
        if (*c.expected) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls.front(), c.expected);
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
}

/// Records the tables the page pops out.
class RecordingPopups final : public preview::PreviewPopupService {
public:
    void showMermaidDiagram(const std::string&, const std::optional<std::string>&, GtkWindow*) override {}
    void showTable(const std::string& markdown, const std::optional<std::string>& title,
                   const std::optional<std::filesystem::path>& baseFolder, GtkWindow* parent) override {
        tables.push_back({markdown, title, baseFolder, parent});
    }
    struct Shown {
        std::string markdown;
        std::optional<std::string> title;
        std::optional<std::filesystem::path> baseFolder;
        // Kept only to compare its identity; the record does not own the window.
        GtkWindow* parent;
    };
    std::vector<Shown> tables;
};

TEST_F(EditorViewControllerTest, TheControllerCopiesCodeShowsTablesAndActsOnTheTableMenu) {
    const std::string table = "| a | b |\n|---|---|\n| 1 | 2 |\n";
    ASSERT_TRUE(loadAndWait(table));
    auto popups = std::make_shared<RecordingPopups>();
    editor->popups = popups;
    // The closing "true" gives the script a plain value to answer with, whatever postMessage
    // returns.
    const auto post = [&](const std::string& body) {
        evaluate("window.webkit.messageHandlers.mdEditorHost.postMessage(" + body + "); true");
    };

    post("{ kind: 'copyCode', value: 'let x = 1;' }");
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(editor->webView()));
    std::optional<std::string> copied;
    // The copy reaches the clipboard some time after the message, so the clipboard is read until
    // it holds the text. A turn without a result starts a read, waits up to 5 seconds for it and
    // returns false. The right text stays in copied and ends the wait on the next turn; any other
    // is cleared, which forces a new read.
    ASSERT_TRUE(waitUntil([&] {
        if (copied) return *copied == "let x = 1;";
        gdk_clipboard_read_text_async(
            clipboard, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // The result is null when no text could be read. It is stored as an empty string,
                // so that the inner wait ends and the outer one tries again. The caller owns the
                // returned text and frees it.
                char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
                *static_cast<std::optional<std::string>*>(data) = text ? text : "";
                g_free(text);
            },
            &copied);
        waitUntil([&] { return copied.has_value(); }, 5000);
        if (*copied != "let x = 1;") copied.reset();
        return false;
    }));

    post("{ kind: 'tablePopup', markdown: '| a |' }");
    ASSERT_TRUE(waitUntil([&] { return !popups->tables.empty(); }));
    EXPECT_EQ(popups->tables[0].markdown, "| a |");
    EXPECT_EQ(popups->tables[0].title, std::nullopt);
    // The folder given to load() comes along as the popup's base folder in standardized form, so
    // the expected path goes through the same function.
    EXPECT_EQ(popups->tables[0].baseFolder, preview::standardizedFilePath(dir.path()));
    EXPECT_EQ(popups->tables[0].parent, GTK_WINDOW(window->gobj()));

    // The menu's choice reaches the page with the token of its table cell.
    post("{ kind: 'tableContextMenu', token: '0:2:0', canDeleteRow: 1, canDeleteColumn: 1 }");
    // The menu's actions exist once it was presented, on a later turn.
    ASSERT_TRUE(waitUntil([&] {
        // Activation returns false as long as the view has no such action, so asking again doubles
        // as waiting for the menu.
        return gtk_widget_activate_action(GTK_WIDGET(editor->webView()), "table-menu.insertRowAfter", nullptr);
    }));
    ASSERT_TRUE(waitUntil([&] {
        // Parsing with exceptions off turns an answer such as "failed" into a discarded value.
        // That is no string, so the wait simply goes on.
        const auto text = nlohmann::json::parse(evaluate(editor::getMarkdownCall()), nullptr, false);
        if (!text.is_string()) return false;
        const auto markdown = text.get<std::string>();
        // The table starts with three lines, each ending in a line feed; the inserted row brings
        // the fourth.
        return std::count(markdown.begin(), markdown.end(), '\n') == 4;
    })) << evaluate(editor::getMarkdownCall());
}

TEST_F(EditorViewControllerTest, TheScrollHandOverResolvesWithAndWithoutAnAnchor) {
    std::string text;
    // Three hundred paragraphs make the document far taller than the window, so there is room to
    // scroll.
    for (int i = 1; i <= 300; ++i) text += "Paragraph " + std::to_string(i) + ".\n\n";
    ASSERT_TRUE(loadAndWait(text));
    struct Case {
        const char* name;
        double progress;
        std::optional<std::pair<double, double>> anchor;
    };
    const Case cases[] = {
        {"an anchor", 0, std::pair<double, double>{201, 0}},
        {"progress alone", 0.5, std::nullopt},
        {"progress out of range", 7, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty until the reply comes, which tells "no reply yet" apart from a reply of false.
        std::optional<bool> resolved;
        editor->setScrollPosition(c.progress, c.anchor, [&](bool scrolled) { resolved = scrolled; });
        ASSERT_TRUE(waitUntil([&] { return resolved.has_value(); }));
        EXPECT_TRUE(*resolved);
    }
    const auto anchor = nlohmann::json::parse(evaluate(editor::getScrollAnchorCall()), nullptr, false);
    ASSERT_TRUE(anchor.is_object()) << anchor.dump();
    // The last request asked for a progress of 7, far beyond the end. The position has to lie well
    // past the 201 of the first case, so the request was carried out and not dropped.
    EXPECT_GT(anchor.value("position", 0.0), 400.0);
}

}  // namespace

namespace {

// The page's process can end under the editor (a crash, the system taking
// its memory back): the editor comes back with the text last read from it,
// and takes typing and hands its text out again, every time.
TEST_F(EditorViewControllerTest, AnEditorWhosePageProcessEndedComesBackWithItsText) {
    ASSERT_TRUE(loadAndWait("Loaded.\n"));
    // Reads the text by either route, the plain one or the one for leaving, and blocks until the
    // reply. An empty optional means that the host got no text.
    const auto read = [&](bool forExit) {
        std::optional<std::string> text;
        bool done = false;
        auto reply = [&](std::optional<std::string> markdown) {
            text = markdown;
            done = true;
        };
        if (forExit) {
            editor->getMarkdownForExit(reply);
        } else {
            editor->getMarkdown(reply);
        }
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return text;
    };
    std::string expected = "Loaded.\n";
    // Two rounds show that recovery works more than once. The text grows at the front and is
    // carried over: "Typed. Loaded." becomes "More. Typed. Loaded.", and the second round starts
    // with "Again. More. Typed. Loaded."
    for (const char* typed : {"Typed. ", "Again. "}) {
        SCOPED_TRACE(typed);
        evaluate(editor::insertTextAtCall(typed, 0, 0));
        expected = typed + expected;
        // What the window's live refresh or a save reads of the text.
        ASSERT_EQ(read(false), std::optional<std::string>(expected));
        const int before = readies;
        // Ends the process as a crash would. The count taken just before rises when the restored
        // page reports "ready".
        webkit_web_view_terminate_web_process(editor->webView());
        ASSERT_TRUE(waitUntil([&] { return readies > before; }));
        EXPECT_EQ(evaluate(editor::getMarkdownCall()), nlohmann::json(expected).dump());
        EXPECT_EQ(read(true), std::optional<std::string>(expected));
        // Typing after the restart must show up in the text for leaving, so the host has to notice
        // changes in the restored page as it did in the first one.
        evaluate(editor::insertTextAtCall("More. ", 0, 0));
        expected = "More. " + expected;
        EXPECT_EQ(read(true), std::optional<std::string>(expected));
    }
}

TEST_F(EditorViewControllerTest, TheTextForLeavingCrossesOnlyAfterTypingAndComesWithTheReadingPosition) {
    ASSERT_TRUE(loadAndWait("Loaded.\n"));
    // While the page's text is hidden behind this, an answer of "hidden"
    // shows that the page was asked for its text.
    const std::string hide = "(() => { const e = window.__mdEditor; e.realGetMarkdown = e.realGetMarkdown || e.getMarkdown;"
                             " e.getMarkdown = () => 'hidden'; return true; })()";
    const std::string unhide = "(() => { const e = window.__mdEditor; e.getMarkdown = e.realGetMarkdown; return true; })()";
    struct Step {
        const char* name;
        std::function<void()> change;
        // Where this is false the page's answer is faked, so the right text can only have come
        // from the host's own copy.
        bool asksThePage;
        const char* expected;
    };
    // The steps build on each other in one page. A fetch brings the host's copy up to date, so the
    // step after "typed" needs no question to the page, and a replacement or a load by the host
    // does the same.
    const Step steps[] = {
        {"nothing typed since the load", [] {}, false, "Loaded.\n"},
        {"typed", [&] { evaluate(editor::insertTextAtCall("Typed. ", 0, 0)); }, true, "Typed. Loaded.\n"},
        {"nothing typed since that fetch", [] {}, false, "Typed. Loaded.\n"},
        {"replaced by the host", [&] { editor->replaceMarkdown("Replaced.\n"); }, false, "Replaced.\n"},
        {"typed after the replacement", [&] { evaluate(editor::insertTextAtCall("More. ", 0, 0)); }, true,
         "More. Replaced.\n"},
        {"loaded again", [&] { ASSERT_TRUE(loadAndWait("Again.\n")); }, false, "Again.\n"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // Where the page is to be asked, its real function stays in place, because its true
        // content is the expected text.
        if (!step.asksThePage) {
            ASSERT_EQ(evaluate(hide), "true");
        }
        std::optional<std::string> text;
        std::optional<nlohmann::json> anchor;
        bool done = false;
        editor->getMarkdownForExit([&](std::optional<std::string> markdown) {
            text = markdown;
            // Taken inside the reply, since the anchor is handed out only there; the take after
            // the wait has to come back empty.
            anchor = editor->takeFetchedScrollAnchor();
            done = true;
        });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        if (!step.asksThePage) {
            ASSERT_EQ(evaluate(unhide), "true");
        }
        EXPECT_EQ(text, std::optional<std::string>(step.expected));
        ASSERT_TRUE(anchor && anchor->is_object()) << (anchor ? anchor->dump() : "none");
        // Nothing scrolls the page in this test, so the position stays at its start value of 1.
        EXPECT_EQ(anchor->value("position", 0.0), 1.0) << anchor->dump();
        EXPECT_GE(anchor->value("gap", 0.0), 1.0) << "at the page's top it lies above the first block";
        EXPECT_EQ(editor->takeFetchedScrollAnchor(), std::nullopt) << "only within the reply";
    }
}

TEST_F(EditorViewControllerTest, AnEmojiSplitInThePageStillLetsItsTextAndMessagesThrough) {
    // An insert between the two UTF-16 halves of an emoji leaves each half
    // on its own; the rest of the text must still reach the host.
    ASSERT_TRUE(loadAndWait("A\U0001F600B\n"));
    // In UTF-16 the A takes offset 0, the halves of the emoji 1 and 2, and the B 3. Inserting at
    // offset 2 therefore puts the x between the two halves.
    evaluate(editor::insertTextAtCall("x", 2, 2));
    // A lone half has no valid UTF-8 form, so each one arrives as U+FFFD while A, x, B and the
    // line feed come through unchanged.
    const std::string split = "A\uFFFDx\uFFFDB\n";
    struct Read {
        const char* name;
        std::function<void(std::function<void(std::optional<std::string>)>)> read;
    };
    const Read reads[] = {
        {"the text", [&](auto reply) { editor->getMarkdown(std::move(reply)); }},
        {"the text for leaving", [&](auto reply) { editor->getMarkdownForExit(std::move(reply)); }},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.name);
        std::optional<std::string> text;
        bool done = false;
        r.read([&](std::optional<std::string> markdown) {
            text = markdown;
            done = true;
        });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(text, std::optional<std::string>(split));
    }

    std::vector<std::string> tables;
    editor->events.showTablePopup = [&](const std::string& markdown) { tables.push_back(markdown); };
    bool cancelled = false;
    editor->events.cancelRequested = [&] { cancelled = true; };
    // The doubled backslash leaves the escape for the script to read, so the message carries a
    // single half of an emoji. The "cancel" posted after it shows when the table message has been
    // dealt with.
    evaluate("window.webkit.messageHandlers.mdEditorHost.postMessage({ kind: 'tablePopup', markdown: '| a\\ud83d |' });"
             " window.webkit.messageHandlers.mdEditorHost.postMessage('cancel'); true");
    ASSERT_TRUE(waitUntil([&] { return cancelled; }));
    EXPECT_EQ(tables, std::vector<std::string>{"| a\uFFFD |"});
}

TEST_F(EditorViewControllerTest, AReadyOfThePageBeingReplacedLeavesTheNextLoadToTheNewPage) {
    ASSERT_TRUE(loadAndWait("# First\n"));
    // The old page's "ready" (of its last in-place load) is still on its way
    // when a text that needs Mermaid builds a new page.
    editor->evaluate("window.webkit.messageHandlers.mdEditorHost.postMessage('ready'); true");
    // The main loop has not turned since the posting, so the old "ready" is still under way. The
    // wait below therefore watches for the session's loaded page and not just for a higher count.
    const int before = readies;
    editor->load("```mermaid\ngraph TD; A-->B\n```\n", dir.path());
    ASSERT_TRUE(waitUntil([&] { return editor->pageSession().hasLoadedEditorPage(); }));
    EXPECT_GT(readies, before);
    // The text loaded now is the one the page shows and the host hands back.
    ASSERT_TRUE(loadAndWait("# Third\n"));
    ASSERT_TRUE(waitUntil([&] { return evaluate(editor::getMarkdownCall()) == nlohmann::json("# Third\n").dump(); }))
        << evaluate(editor::getMarkdownCall());
    std::optional<std::string> text;
    bool done = false;
    // The host's route for leaving has to agree with the page. A "ready" credited to the wrong
    // page could leave the host with the text of another document.
    editor->getMarkdownForExit([&](std::optional<std::string> markdown) {
        text = markdown;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(text, std::optional<std::string>("# Third\n"));
}

TEST_F(EditorViewControllerTest, WhileANewPageIsBuiltTheTextIsTheOneItWasBuiltWith) {
    ASSERT_TRUE(loadAndWait("Old document.\n"));
    evaluate(editor::insertTextAtCall("Typed. ", 0, 0));
    // Holds one pending reply. The callback keeps a pointer to this object, so a Read must neither
    // move nor go away before its reply has come.
    struct Read {
        std::optional<std::string> text;
        bool done = false;
        std::function<void(std::optional<std::string>)> reply() {
            return [this](std::optional<std::string> markdown) {
                text = std::move(markdown);
                done = true;
            };
        }
    };
    // The text for leaving, asked for just before the next document builds
    // a new page: the old page answers it.
    Read early, plain, leaving;
    // Sent before load() and answered after it, so the reply must stay tied to the document that
    // was open when it was asked for.
    editor->getMarkdownForExit(early.reply());
    const std::string next = "```mermaid\ngraph TD; A-->B\n```\nNew document.\n";
    const int before = readies;
    // The main loop does not turn between this load and the two reads after it, so both fall into
    // the time when the new page is not ready yet.
    editor->load(next, dir.path());
    // Asked while the old page still answers scripts.
    editor->getMarkdown(plain.reply());
    editor->getMarkdownForExit(leaving.reply());
    ASSERT_TRUE(waitUntil([&] { return early.done && plain.done && leaving.done && readies > before; }));
    EXPECT_EQ(early.text, std::optional<std::string>("Typed. Old document.\n"));
    // Both reads give the new document whole, without the "Typed. " that the old page still holds.
    EXPECT_EQ(plain.text, std::optional<std::string>(next));
    EXPECT_EQ(leaving.text, std::optional<std::string>(next));

    // As many changes typed into the new page as into the old one: the new
    // page's own text.
    evaluate(editor::insertTextAtCall("More. ", 0, 0));
    Read after;
    // Each page has now had one insert. Equal change counts from different pages must not pass for
    // "nothing new", or the reply would lack "More. ".
    editor->getMarkdownForExit(after.reply());
    ASSERT_TRUE(waitUntil([&] { return after.done; }));
    EXPECT_EQ(after.text, std::optional<std::string>("More. " + next));
}

TEST_F(EditorViewControllerTest, ALoadOfTheTextThePageHoldsKeepsItsEditorAndStartsItAfresh) {
    ASSERT_TRUE(loadAndWait("Held.\n"));
    // Keeps a reference to the editor's element on the page's window. Comparing it after the load
    // tells whether the same editor is still there or a new one was built.
    const std::string remember = "(() => { window.__heldView = document.querySelector('.cm-editor'); return true; })()";
    const std::string sameView = "document.querySelector('.cm-editor') === window.__heldView";
    struct Step {
        const char* name;
        const char* load;
        const char* sameEditor;
    };
    // The first step loads exactly what the page holds after the insert, so the editor stays. In
    // the second the insert makes "Typed. Typed. Held.", the loaded text differs, and a new editor
    // takes over.
    const Step steps[] = {
        {"the text typed into the page", "Typed. Held.\n", "true"},
        {"another text", "Other.\n", "false"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_EQ(evaluate(remember), "true");
        evaluate(editor::insertTextAtCall("Typed. ", 0, 0));
        // One insert counts as one change. The second step also sees 1, because the load before it
        // set the count back to 0.
        ASSERT_EQ(evaluate("window.__mdEditor.changeCount()"), "1");
        ASSERT_TRUE(loadAndWait(step.load));
        EXPECT_EQ(evaluate(sameView), step.sameEditor);
        EXPECT_EQ(evaluate(editor::getMarkdownCall()), nlohmann::json(step.load).dump());
        EXPECT_EQ(evaluate("window.__mdEditor.changeCount()"), "0") << "the count starts again with the load";
    }
}

TEST_F(EditorViewControllerTest, ThemeOverridesReplaceThePagesStyleElementWithoutAReload) {
    ASSERT_TRUE(loadAndWait("Themed.\n"));
    const int loads = pageLoads;
    auto defaults = preview::suiteOrStandardDefaults();
    preview::ThemeColorsSetting colors;
    colors.setHex("#123456", preview::ThemeColorSlot::editorBackground, preview::ThemeColorScheme::light);
    // The colours reach the page through the stored settings: nothing is passed to
    // applyThemeOverrides(), so the save has to come first.
    colors.save(defaults.get());
    const std::string styleText =
        "(function () { var e = document.getElementById('xqv-theme-overrides'); return e ? e.textContent : null; })()";

    editor->applyThemeOverrides();
    // The call reports no completion, so the style text is polled. While the element is missing
    // the script answers null, which holds no colour.
    EXPECT_TRUE(waitUntil([&] { return evaluate(styleText).find("#123456") != std::string::npos; }));

    // A page that lost the element gets a new one.
    evaluate("document.getElementById('xqv-theme-overrides') && "
             "document.getElementById('xqv-theme-overrides').remove(); true");
    // A second colour, so that finding it proves a fresh update and not a leftover of the first.
    colors.setHex("#654321", preview::ThemeColorSlot::editorBackground, preview::ThemeColorScheme::light);
    colors.save(defaults.get());
    editor->applyThemeOverrides();
    EXPECT_TRUE(waitUntil([&] { return evaluate(styleText).find("#654321") != std::string::npos; }));
    // An unchanged load count and text show that the styles were exchanged within the running
    // page.
    EXPECT_EQ(pageLoads, loads);
    EXPECT_EQ(evaluate(editor::getMarkdownCall()), nlohmann::json("Themed.\n").dump());

    // These defaults are not created by the fixture, so the initial colours are saved and applied
    // again to keep this test's choice from later ones.
    preview::ThemeColorsSetting().save(defaults.get());
    editor->applyThemeOverrides();
}

TEST_F(EditorViewControllerTest, TheFormattingBarIsForgottenWhenItGoes) {
    EXPECT_EQ(editor->topObscuredInset(), 0);
    auto bar = std::make_unique<Gtk::Label>("bar");
    editor->setFormattingBar(bar.get());
    EXPECT_EQ(editor->formattingBar(), bar.get());
    // The test owns the bar and the controller only refers to it. When the bar is destroyed the
    // controller has to drop its pointer; otherwise formattingBar() would return a dead widget and
    // the inset would be worked out from it.
    bar.reset();
    EXPECT_EQ(editor->formattingBar(), nullptr);
    EXPECT_EQ(editor->topObscuredInset(), 0);

    // A bar that outlives its editor goes without touching the editor.
    auto shortLived = std::make_unique<editor::EditorViewController>();
    auto lasting = std::make_unique<Gtk::Label>("bar");
    shortLived->setFormattingBar(lasting.get());
    // The reverse order of the case above: the editor goes first, and the bar's later destruction
    // must find no link back to it.
    shortLived.reset();
    lasting.reset();
}

}  // namespace
