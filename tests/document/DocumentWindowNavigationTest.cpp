/*
 * Drives real document windows through changes of the shown file: links, back and forward,
 * renames, folders, the Open dialog and the offer to become the default Markdown application. A
 * case writes files to a temporary directory, opens one with shownWindow, which returns after the
 * first paint, then acts on the window and polls the page, the history and the title with
 * waitUntil, since loading and rendering end later in the main loop. Where the order of answers
 * matters, HeldReader and HeldOpenPanel keep the completions until the test calls them. The later
 * fixtures build on DocumentWindowNavigationTest, which installs a handler registry without a
 * Markdown type; the last test swaps in one that forwards to GIO and counts.
 */
#include "DocumentWindowFixture.h"

#include "app/core/WorkerDocumentReader.h"
#include "app/launch/MarkdownDocumentController.h"
#include "document/core/DefaultMarkdownApplication.h"
#include "document/core/FileURLFragment.h"
#include "editor/core/EditorPageCalls.h"
#include "preview/interaction/LinkedDocumentOpener.h"
#include "support/WindowPicture.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sorvane::document::test {
namespace {

// Binary mode compares the bytes as stored. A file that cannot be opened gives an empty string.
std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A long document whose second-level heading lies far below the top.
std::string notesWithSectionTwo() {
    // Heading index 0 is "Notes" and index 1 is "Section Two". The sixty paragraphs after the
    // second heading matter as much as those before it: without enough page below, the view could
    // not scroll far enough to bring that heading to its top.
    std::string text = "# Notes\n\n";
    for (int i = 0; i < 60; ++i) text += "Paragraph " + std::to_string(i) + " of the first part.\n\n";
    text += "## Section Two\n\n";
    for (int i = 0; i < 60; ++i) text += "Paragraph " + std::to_string(i) + " of the second part.\n\n";
    return text;
}

// Keeps each read, with its file, until the test answers it.
class HeldReader final : public app::DocumentReader {
public:
    // Returns without completing, so the window stays in its waiting state. Entries keep the order
    // of the requests, and the same file can be held more than once.
    void read(std::filesystem::path url, Completion completion) override {
        held.emplace_back(std::move(url), std::move(completion));
    }
    // Completes the oldest held read of `url` with a document made from `text`, whatever the file
    // on disk holds. The entry is taken out before the completion runs, because the completion may
    // start another read, which appends to `held` and would invalidate the iterator.
    void answer(const std::filesystem::path& url, const std::string& text) {
        for (auto it = held.begin(); it != held.end(); ++it) {
            if (it->first != url) continue;
            auto completion = std::move(it->second);
            held.erase(it);
            auto document = std::make_unique<app::MarkdownDocument>();
            document->readFromData(text);
            completion(std::move(document));
            return;
        }
        // Reached when nothing held matches: the test is marked as failed but goes on, as this is
        // not a fatal assertion.
        ADD_FAILURE() << "no read of " << url;
    }
    // Tests check the size to learn how many reads are still unanswered.
    std::vector<std::pair<std::filesystem::path, Completion>> held;
};

// Knows no Markdown type: windows of other tests never touch the system's
// default application.
class NoMarkdownType final : public MarkdownHandlerRegistry {
public:
    std::optional<std::string> markdownContentType() override { return std::nullopt; }
    std::optional<std::string> defaultHandlerID(const std::string&) override { return std::nullopt; }
    void requestDefaultHandler(const std::string&, const std::string&) override {}
};

class DocumentWindowNavigationTest : public DocumentWindowFixture {
protected:
    // Replaces the handlers before a test can make a window. A test that wants other handlers
    // calls useMarkdownHandlers again at its start.
    DocumentWindowNavigationTest() { useMarkdownHandlers(&noMarkdownType); }
    ~DocumentWindowNavigationTest() override {
        // The flags are reached through a free function and outlive the fixture, so they are reset
        // for the next test. The base fixture's plain pointer is cleared because `controller` is
        // destroyed right after this body, before the base class.
        app::documentOpenFlags() = {};
        documentController = nullptr;
    }

    /// A document controller over the fixture's factory, as the program has.
    void useDocumentController() {
        // The controller works on the shared open flags themselves, which is why tests can check
        // afterwards that a request was used up. Call this before making the windows that should
        // know the controller.
        controller = std::make_unique<app::MarkdownDocumentController>(*factory, app::documentOpenFlags(), reader);
        documentController = controller.get();
    }

    // Gives nullptr both when no window could be made and when the first document was not painted
    // in time, so callers assert on the result before running scripts in the page.
    std::shared_ptr<DocumentWindowController> shownWindow(const std::filesystem::path& file) {
        auto window = makeWindow(file);
        if (!window) return nullptr;
        window->present();
        if (!waitUntil([&] { return window->previewViewController().hasPaintedFirstDocument(); })) return nullptr;
        return window;
    }

    // The result is JSON, so a text comes back with its quotation marks: an article reading A is
    // compared with "\"A\"".
    static std::string articleText(DocumentWindowController& window) {
        return evaluate(window, "return document.querySelector('article').textContent.trim();");
    }

    // Waits for the first h1 of the article. The optional chaining and the empty default let the
    // poll go on while the page has no article or heading yet. The heading is put into quotation
    // marks to match the JSON result, so it must hold no character that JSON escapes.
    static bool shows(DocumentWindowController& window, const std::string& heading) {
        return waitUntil([&] {
            return evaluate(window, "return document.querySelector('article h1')?.textContent ?? '';") ==
                   "\"" + heading + "\"";
        });
    }

    /// A dialog draws only when asked: it is drawn twice, then pictured.
    static bool alertPicture(Gtk::Window& alert, const std::string& name) {
        GtkWidget* widget = GTK_WIDGET(alert.gobj());
        std::optional<gint64> start;
        return waitUntil([&] {
            GdkFrameClock* clock = gtk_widget_get_mapped(widget) ? gtk_widget_get_frame_clock(widget) : nullptr;
            if (!clock) return false;
            // The count at the first poll with a frame clock is the base: if it is 10, the picture
            // is taken once the counter reaches 12. Until then each poll queues another draw, as
            // an idle dialog would produce no further frames.
            if (!start) start = gdk_frame_clock_get_frame_counter(clock);
            if (gdk_frame_clock_get_frame_counter(clock) < *start + 2) {
                alert.queue_draw();
                return false;
            }
            return sorvane::test::saveWindowPicture(widget, name);
        });
    }

    /// The distance of the article's first h2 from the top of the view.
    static double sectionTop(DocumentWindowController& window) {
        // Measured from the viewport, not from the start of the document: the value shrinks as the
        // page scrolls down and turns negative once the heading has passed the top.
        const auto json = evaluate(window, "return document.querySelector('article h2').getBoundingClientRect().top;");
        return std::strtod(json.c_str(), nullptr);
    }

    // Members are destroyed in reverse order, so the controller goes before the reader it was
    // given.
    NoMarkdownType noMarkdownType;
    app::WorkerDocumentReader reader;
    std::unique_ptr<app::MarkdownDocumentController> controller;
};

// Renames the shown file twice on disk, then walks the history to see that an older entry for the
// same file was renamed too.
TEST_F(DocumentWindowNavigationTest, RenamesAreFollowedAndKeepTheHistoryReachable) {
    useDocumentController();
    const auto a = dir.write("a.md", "# A\n");
    const auto b = dir.write("b.md", "# B\n");
    auto window = shownWindow(a);
    ASSERT_TRUE(window);
    window->navigate({b, std::nullopt}, NavigationIntent::normal);
    ASSERT_TRUE(shows(*window, "B"));
    window->navigate({a, std::nullopt}, NavigationIntent::normal);
    ASSERT_TRUE(shows(*window, "A"));

    const auto renamed = dir.path() / "renamed.md";
    const auto again = dir.path() / "again.md";
    for (const auto& target : {renamed, again}) {
        // Copied before the rename, because the window changes its own value when it follows. In
        // the second round this is already renamed.md, so that round works only if the first one
        // was followed.
        const auto from = *window->currentFileURL();
        std::filesystem::rename(from, target);
        // The title is the sign that the rename was noticed. The longer limit leaves time for the
        // notice of the file system to arrive.
        ASSERT_TRUE(waitUntil([&] { return std::string(window->window().get_title()) == target.filename().string(); }, 10000))
            << "not followed to " << target;
        EXPECT_EQ(controller->recentDocuments().recentDocumentURLs().front(), target);
        EXPECT_EQ(window->currentFileURL(), target);
    }
    EXPECT_EQ(articleText(*window), "\"A\"");

    // Back to B, then back to the renamed file: found under its new name.
    window->navigate({window->history().backHistory().back().url, std::nullopt}, NavigationIntent::back);
    ASSERT_TRUE(shows(*window, "B"));
    window->navigate({window->history().backHistory().back().url, std::nullopt}, NavigationIntent::back);
    ASSERT_TRUE(shows(*window, "A"));
    EXPECT_EQ(window->currentFileURL(), again);
    EXPECT_TRUE(window->alerts().empty());
    window->window().close();
}

TEST_F(DocumentWindowNavigationTest, AReadEndingAfterASwitchToAnotherFileLeavesThatFileUntouched) {
    // Declared before the window, so it is still alive when the window and its pending reads are
    // torn down.
    HeldReader held;
    documentReader = &held;
    useManualClock();
    const auto start = dir.write("start.md", "# Start\n");
    const auto a = dir.write("a.md", "# A\n");
    const auto b = dir.write("b.md", "# B\n");
    auto window = shownWindow(start);
    ASSERT_TRUE(window);

    window->navigate({a, std::nullopt}, NavigationIntent::normal);
    window->navigate({b, std::nullopt}, NavigationIntent::normal);
    // Exactly the two navigations are held: opening start.md left no read here, and the second
    // navigation did not remove the first one from the queue.
    ASSERT_EQ(held.held.size(), 2u);
    EXPECT_EQ(window->window().get_title(), "start.md") << "the window waits for the text";
    // The newer request is answered first and the outdated one last, the order in which a late
    // answer could overwrite the shown file.
    held.answer(b, "# B\n");
    held.answer(a, "# A\n");

    EXPECT_EQ(window->currentFileURL(), b);
    EXPECT_EQ(window->currentMarkdown(), "# B\n");
    EXPECT_EQ(window->window().get_title(), "b.md");
    // One entry, for start.md: a.md was asked for but never shown, so it leaves no trace in the
    // history.
    EXPECT_EQ(window->history().backHistory(), (std::vector<HistoryEntry>{{start, 0}}));
    ASSERT_TRUE(shows(*window, "B"));
    // Lets work queued by the late answer reach the web view before its text is checked; without
    // this the check could pass too early.
    drainMainContext();
    EXPECT_EQ(window->previewViewController().webView().currentMarkdown(), "# B\n");
    window->window().close();
    drainMainContext();
}

// The editor opened on the shown file while the next one is read: the switch
// leaves it first, as a switch begun in the editor does, and the next file
// comes up in the editor with its own text.
TEST_F(DocumentWindowNavigationTest, AnEditorOpenedWhileTheNextFileIsReadNeverShowsUnderItsName) {
    HeldReader held;
    documentReader = &held;
    useManualClock();
    const auto start = dir.write("start.md", "# Start\n");
    const auto next = dir.write("next.md", "# Next\n");
    auto window = shownWindow(start);
    ASSERT_TRUE(window);
    // JSON again, so the line break of the file appears as a backslash and an n in the expected
    // text.
    auto editorText = [&] { return evaluateInEditor(*window, editor::getMarkdownCall()); };

    window->navigate({next, std::nullopt}, NavigationIntent::normal);
    ASSERT_EQ(held.held.size(), 1u);
    // The read of next.md is still open here, so the editor comes up with the text of start.md.
    window->enterEditMode(false);
    ASSERT_TRUE(waitUntil([&] { return window->splitViewController().isEditorVisible(); }));
    held.answer(next, "# Next\n");
    drainMainContext();
    // Describes the one forbidden state: the window already names next.md while the editor holds
    // other text. The editor is asked only if the first half is true, so a window that still shows
    // start.md passes.
    EXPECT_FALSE(window->currentFileURL() == next && editorText() != "\"# Next\\n\"")
        << "the editor shows " << editorText() << " as next.md";

    // The first answer took its entry out of the queue, so one held read now means a new one: the
    // window left the editor and asked for the file again. That second read must be answered as
    // well before the switch can end.
    ASSERT_TRUE(waitUntil([&] { return held.held.size() == 1; }));
    held.answer(next, "# Next\n");
    ASSERT_TRUE(waitUntil(
        [&] { return window->currentFileURL() == next && window->splitViewController().isEditorVisible(); }));
    EXPECT_EQ(editorText(), "\"# Next\\n\"");
    EXPECT_EQ(window->window().get_title(), "next.md");
    // Two reads of next.md still make a single step in the history.
    EXPECT_EQ(window->history().backHistory(), (std::vector<HistoryEntry>{{start, 0}}));
    window->window().close();
    drainMainContext();
}

TEST_F(DocumentWindowNavigationTest, AFileThatIsNotUtf8ShowsOneAlertAndChangesNothing) {
    const auto start = dir.write("start.md", "# Start\n");
    const auto other = dir.write("other.md", "# Other\n");
    // The byte E9 opens a three-byte sequence in UTF-8, but a line break follows it instead of a
    // continuation byte, so the file cannot be decoded.
    const auto latin1 = dir.write("latin1.md", "# Caf\xE9\n");
    auto window = shownWindow(start);
    ASSERT_TRUE(window);
    window->navigate({other, std::nullopt}, NavigationIntent::normal);
    ASSERT_TRUE(shows(*window, "Other"));
    // A copy, not a reference, so that it can be compared after the failed navigation.
    const auto history = window->history().backHistory();

    window->navigate({latin1, std::nullopt}, NavigationIntent::normal);
    ASSERT_TRUE(waitUntil([&] { return !window->alerts().empty(); }));
    // A second alert could still be queued when the first appears; the main loop is emptied before
    // they are counted.
    drainMainContext();
    ASSERT_EQ(window->alerts().size(), 1u);
    auto& alert = *window->alerts().front();
    EXPECT_EQ(std::string(alert.property_text().get_value()), app::MarkdownDocumentError::corruptFile().message());
    EXPECT_TRUE(alert.get_modal());
    EXPECT_EQ(alert.get_transient_for(), &window->window());
    EXPECT_TRUE(alertPicture(alert, "navigation-corrupt-file-alert.png"));

    EXPECT_EQ(window->window().get_title(), "other.md");
    EXPECT_EQ(window->currentFileURL(), other);
    EXPECT_EQ(window->currentMarkdown(), "# Other\n");
    EXPECT_EQ(window->history().backHistory(), history);
    EXPECT_TRUE(window->history().forwardHistory().empty());
    EXPECT_EQ(articleText(*window), "\"Other\"");

    // Answering takes the alert out of the window's list, so the reference `alert` is not used
    // after this.
    alert.response(Gtk::ResponseType::OK);
    ASSERT_TRUE(waitUntil([&] { return window->alerts().empty(); }));
    window->window().close();
}

TEST_F(DocumentWindowNavigationTest, ALinkWithAFragmentPutsTheHeading12PointsBelowTheTop) {
    useDocumentController();
    const auto notes = dir.write("notes.md", notesWithSectionTwo());
    const auto index = dir.write("index.md", "# Index\n\nRead [the notes](notes.md#Section%20Two).\n");
    auto window = shownWindow(index);
    ASSERT_TRUE(window);

    // The click is made by script inside the page, so the address takes the whole path of a link:
    // the page resolves it, and the window gets file and fragment. The fragment is the heading's
    // own text with an encoded space, not its lower-case form with a hyphen.
    evaluate(*window, "document.querySelector('article a').click(); return true;");
    ASSERT_TRUE(shows(*window, "Notes"));
    EXPECT_EQ(window->currentFileURL(), notes);
    // The scroll follows the first display of the text, so the position is polled. Less than one
    // point of difference allows for rounding in the layout.
    ASSERT_TRUE(waitUntil([&] { return std::abs(sectionTop(*window) - 12) < 1; })) << sectionTop(*window);
    EXPECT_EQ(window->history().backHistory(), (std::vector<HistoryEntry>{{index, 0}}));
    window->window().close();
}

TEST_F(DocumentWindowNavigationTest, ALinkToADocumentOpenElsewhereScrollsThatWindow) {
    useDocumentController();
    // With this setting a link asks for a new window, so the test shows that a document already
    // open takes precedence over it.
    defaults->setBool("Sorvane.opensMarkdownLinksInNewWindows", true);
    const auto notes = dir.write("notes.md", notesWithSectionTwo());
    const auto index = dir.write("index.md", "# Index\n\nRead [the notes](notes.md#Section%20Two).\n");

    std::shared_ptr<app::MarkdownDocument> notesDocument;
    // This window is opened through the controller, unlike the one for index.md, because the
    // controller can only find documents that it opened itself.
    controller->openDocumentWithContentsOfURL(notes, true, [&](auto document, bool, auto) { notesDocument = document; });
    ASSERT_TRUE(waitUntil([&] { return notesDocument != nullptr; }));
    ASSERT_EQ(controller->documents().size(), 1u);
    auto notesWindow = std::dynamic_pointer_cast<DocumentWindowController>(controller->documents()[0].windows[0]);
    ASSERT_TRUE(waitUntil([&] { return notesWindow->previewViewController().hasPaintedFirstDocument(); }));
    // Kept for the failure message alone, to tell a window that never moved from one that stopped
    // in the wrong place.
    const double before = sectionTop(*notesWindow);

    auto indexWindow = shownWindow(index);
    ASSERT_TRUE(indexWindow);
    evaluate(*indexWindow, "document.querySelector('article a').click(); return true;");
    ASSERT_TRUE(waitUntil([&] { return std::abs(sectionTop(*notesWindow) - 12) < 1; }))
        << "from " << before << " to " << sectionTop(*notesWindow);
    // The window of index.md comes from the fixture and is not in the controller's list, so the
    // count covers notes.md alone and must stay at one.
    EXPECT_EQ(controller->documents().size(), 1u) << "no second window for the open document";
    EXPECT_EQ(indexWindow->currentFileURL(), index);
    EXPECT_NE(articleText(*indexWindow).find("Read the notes"), std::string::npos);
    // The request for a new window must be withdrawn even though no window was made, or the next
    // document opened would take it up.
    EXPECT_FALSE(app::documentOpenFlags().nextDocumentOpensInNewWindow);
    EXPECT_TRUE(settledScreenshot(notesWindow->window(), "navigation-link-fragment.png"));
    indexWindow->window().close();
    notesWindow->window().close();
    ASSERT_TRUE(waitUntil([&] { return closedWindows.size() == 2; }));
}

TEST_F(DocumentWindowNavigationTest, BackAndForwardRestoreWhereEachDocumentWasLeft) {
    const auto a = dir.write("a.md", notesWithSectionTwo());
    // The extra first heading lets shows() tell the two files apart, while both pages stay long
    // enough to scroll.
    const auto b = dir.write("b.md", "# B\n\n" + notesWithSectionTwo());
    auto window = shownWindow(a);
    ASSERT_TRUE(window);
    auto& scrolling = window->previewViewController().scrolling();
    auto scrolledTo = [&](double y) {
        return waitUntil([&] { return std::abs(scrolling.currentScrollMetrics().offset - y) < 1; });
    };
    // A page scrolls no further than its height allows, so the layout must have grown well past
    // the target before 800 is asked for.
    ASSERT_TRUE(waitUntil([&] { return scrolling.currentScrollMetrics().documentHeight > 2000; }));
    scrolling.scrollToDocumentY(800, 0, 0);
    ASSERT_TRUE(scrolledTo(800));

    window->navigate({b, std::nullopt}, NavigationIntent::normal);
    ASSERT_TRUE(shows(*window, "B"));
    ASSERT_TRUE(waitUntil([&] { return scrolling.currentScrollMetrics().documentHeight > 2000; }));
    scrolling.scrollToDocumentY(300, 0, 0);
    ASSERT_TRUE(scrolledTo(300));

    window->navigate({a, std::nullopt}, NavigationIntent::back);
    ASSERT_TRUE(shows(*window, "Notes"));
    EXPECT_TRUE(scrolledTo(800)) << scrolling.currentScrollMetrics().offset;
    // Going back moves the document being left to the forward list with its position at that
    // moment, 300, while a.md returns to the 800 stored when it was left. The step forward below
    // mirrors this.
    EXPECT_EQ(window->history().forwardHistory(), (std::vector<HistoryEntry>{{b, 300}}));

    window->navigate({b, std::nullopt}, NavigationIntent::forward);
    ASSERT_TRUE(shows(*window, "B"));
    EXPECT_TRUE(scrolledTo(300)) << scrolling.currentScrollMetrics().offset;
    EXPECT_EQ(window->history().backHistory(), (std::vector<HistoryEntry>{{a, 800}}));
    window->window().close();
}

TEST_F(DocumentWindowNavigationTest, TheOutlineFollowsTheActiveHeadingOfThePreview) {
    const auto notes = dir.write("notes.md", notesWithSectionTwo());
    auto window = shownWindow(notes);
    ASSERT_TRUE(window);
    auto& outline = window->sidebar().outline();
    auto& pane = window->previewViewController();
    // The first heading sits at the top, so it is active at once.
    ASSERT_TRUE(waitUntil([&] { return outline.selectedHeading() == 0; }));

    // The position comes through a callback and is absent if the page has no such heading; then
    // nothing scrolls and the wait below fails.
    pane.scrolling().documentYForHeadingIndex(1, [&](std::optional<double> y) {
        if (y) pane.scrolling().scrollToDocumentY(*y, 0, 0);
    });
    EXPECT_TRUE(waitUntil([&] { return outline.selectedHeading() == 1; }));
    EXPECT_EQ(pane.headingTracker().activeHeading(), 1);

    // A document whose first heading lies far down has no active heading at
    // its top.
    window->navigate({dir.write("late.md", "Intro.\n\nMore.\n\nStill more.\n\nAnd more.\n\n" + notesWithSectionTwo()),
                      std::nullopt},
                     NavigationIntent::normal);
    ASSERT_TRUE(waitUntil([&] { return window->currentFileURL() == dir.path() / "late.md"; }));
    // Heading 1 was selected before the switch, so this also shows that the old selection is
    // cleared and not carried over to the new file.
    EXPECT_TRUE(waitUntil([&] { return !outline.selectedHeading().has_value(); }));
    window->window().close();
}

TEST_F(DocumentWindowNavigationTest, ThePageReportsThePointerOnlyWhileTheOutlineFollowsIt) {
    const auto notes = dir.write("notes.md", notesWithSectionTwo());
    auto window = shownWindow(notes);
    ASSERT_TRUE(window);
    // The strict comparison gives false for a flag that was never set as well as for one set to
    // false.
    auto tracking = [&] { return evaluate(*window, "return window.velmoraPointerTracking === true;"); };
    EXPECT_EQ(tracking(), "false");
    defaults->setBool("Sorvane.outlineFollowsPointer", true);
    EXPECT_TRUE(waitUntil([&] { return tracking() == "true"; }));

    // Each new content keeps the flag.
    window->navigate({dir.write("other.md", "# Other\n"), std::nullopt}, NavigationIntent::normal);
    ASSERT_TRUE(shows(*window, "Other"));
    // Checked without a wait: the flag must be in place as soon as the new heading can be seen.
    EXPECT_EQ(tracking(), "true");

    defaults->setBool("Sorvane.outlineFollowsPointer", false);
    EXPECT_TRUE(waitUntil([&] { return tracking() == "false"; }));
    window->window().close();
}

TEST_F(DocumentWindowNavigationTest, TheEditorsReadingPositionIsRestoredOnceWithTheNextText) {
    const auto text = notesWithSectionTwo();
    const auto notes = dir.write("notes.md", text);
    auto window = shownWindow(notes);
    ASSERT_TRUE(window);
    auto& pane = window->previewViewController();
    // The 1-based line of "## Section Two".
    const double line = double(std::count(text.begin(), text.begin() + long(text.find("## Section Two")), '\n') + 1);
    int restored = 0;
    pane.setPendingPreviewScrollAnchor(preview::interaction::SourceScrollAnchor{line, 0}, [&] { ++restored; });
    window->rerenderCurrentMarkdown();
    ASSERT_TRUE(waitUntil([&] { return restored == 1; }));
    // The anchor carries the offset 0, so the heading lands at the very top and not 12 points
    // below it, as it does for a fragment.
    EXPECT_TRUE(waitUntil([&] { return std::abs(sectionTop(*window)) < 2; })) << sectionTop(*window);
    EXPECT_FALSE(pane.pendingScrollAnchor().pendingAnchor());

    // The same text is rendered once more without a new anchor. A callback that ran again would
    // raise the count to 2.
    window->rerenderCurrentMarkdown();
    drainMainContext();
    EXPECT_EQ(restored, 1);
    window->window().close();
}

TEST_F(DocumentWindowNavigationTest, AFragmentOfTheShownFileOnlyScrolls) {
    const auto notes = dir.write("notes.md", "[Down](#section-two)\n\n" + notesWithSectionTwo());
    auto window = shownWindow(notes);
    ASSERT_TRUE(window);
    // A link inside the page.
    evaluate(*window, "document.querySelector('article a').click(); return true;");
    EXPECT_TRUE(waitUntil([&] { return std::abs(sectionTop(*window) - 12) < 1; })) << sectionTop(*window);

    // The same file reached by another path, with a fragment.
    window->previewViewController().scrolling().scrollToDocumentY(0, 0, 0);
    // The heading must be far from the top again, or the next check could pass on the position
    // left by the first link.
    ASSERT_TRUE(waitUntil([&] { return sectionTop(*window) > 500; }));
    // The folder x is not created by this test, so the two paths have to be recognised as one file
    // without x being there.
    window->navigate({dir.path() / "x" / ".." / "notes.md", "section-two"}, NavigationIntent::normal);
    EXPECT_TRUE(waitUntil([&] { return std::abs(sectionTop(*window) - 12) < 1; })) << sectionTop(*window);
    EXPECT_TRUE(window->history().backHistory().empty());
    EXPECT_EQ(window->currentFileURL(), notes);
    window->window().close();
}

TEST_F(DocumentWindowNavigationTest, ALinkToAFolderOpensItInTheNavigatorAndRecordsNothing) {
    const auto notes = dir.write("notes.md", "# Notes\n");
    const auto folder = dir.path() / "chapters";
    std::filesystem::create_directories(folder);
    auto window = shownWindow(notes);
    ASSERT_TRUE(window);
    // Nothing is awaited after this call: the folder must be set by the time navigate returns, and
    // the fragment has no meaning for a folder.
    window->navigate({folder, "ignored"}, NavigationIntent::normal);
    EXPECT_EQ(window->projectFolder(), folder);
    EXPECT_EQ(window->currentFileURL(), notes);
    EXPECT_EQ(std::string(window->window().get_title()), "notes.md");
    EXPECT_TRUE(window->history().backHistory().empty());
    EXPECT_TRUE(window->alerts().empty());
    window->window().close();
}

TEST_F(DocumentWindowNavigationTest, OpenLinkInNewWindowMakesASeparateWindowScrolledToTheFragment) {
    useDocumentController();
    const auto notes = dir.write("notes.md", notesWithSectionTwo());
    auto window = shownWindow(dir.write("index.md", "# Index\n\n[notes](notes.md#section-two)\n"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(preview::interaction::LinkedDocumentOpener::forWindow(GTK_WINDOW(window->window().gobj())));

    const auto url = fileURLString(notes, std::string("section-two"));
    // The action is looked up from the web view's widget upwards and takes the address as a
    // string. The call returns false if no such action is found or it is disabled.
    ASSERT_TRUE(gtk_widget_activate_action(window->previewViewController().webView().widget(),
                                           "preview-link.open-in-new-window", "s", url.c_str()));
    // The window of index.md was not opened by the controller, so the single document in the list
    // is the new one.
    ASSERT_TRUE(waitUntil([&] { return controller->documents().size() == 1; }));
    auto opened = std::dynamic_pointer_cast<DocumentWindowController>(controller->documents()[0].windows[0]);
    // A separate window was asked for, so it must not be merged into a group of tabs.
    EXPECT_FALSE(opened->tabbingSetup().tabbingAllowed);
    EXPECT_FALSE(app::documentOpenFlags().nextDocumentOpensInNewWindow);
    ASSERT_TRUE(waitUntil([&] { return opened->previewViewController().hasPaintedFirstDocument(); }));
    EXPECT_TRUE(waitUntil([&] { return std::abs(sectionTop(*opened) - 12) < 1; })) << sectionTop(*opened);
    EXPECT_EQ(window->currentFileURL(), dir.path() / "index.md");
    opened->window().close();
    window->window().close();
}

// An Open dialog the test answers.
struct HeldOpenPanel final : app::OpenPanel {
    // Kept apart from the panel and shared with the test, because the panel belongs to the code
    // that asked for it and may be gone when the test answers.
    struct Shown {
        app::OpenPanelConfiguration configuration;
        std::function<void(app::OpenPanelResponse, std::vector<std::filesystem::path>)> completion;
        Gtk::Window* parent = nullptr;
    };
    explicit HeldOpenPanel(std::shared_ptr<Shown> shown) : shown(std::move(shown)) {}
    void configure(const app::OpenPanelConfiguration& configuration) override { shown->configuration = configuration; }
    // Stores the completion and returns, which leaves the dialog open until the test calls
    // choose().
    void begin(std::function<void(app::OpenPanelResponse, std::vector<std::filesystem::path>)> completion) override {
        shown->completion = std::move(completion);
    }
    std::shared_ptr<Shown> shown;
};

class OpenDialogTest : public DocumentWindowNavigationTest {
protected:
    OpenDialogTest() {
        useDocumentController();
        // Each request for a panel replaces `shown`, so a test sees the latest dialog. It stays
        // null until a command really asks for one.
        makeOpenPanel = [this](Gtk::Window& parent) -> std::unique_ptr<app::OpenPanel> {
            shown = std::make_shared<HeldOpenPanel::Shown>();
            shown->parent = &parent;
            return std::make_unique<HeldOpenPanel>(shown);
        };
    }

    // Answers the open dialog; an empty list stands for Cancel. The completion is moved out first,
    // since it may ask for another panel and replace `shown`. The response is worked out before
    // the list is moved away.
    void choose(std::vector<std::filesystem::path> urls) {
        ASSERT_TRUE(shown && shown->completion);
        auto completion = std::move(shown->completion);
        const auto response = urls.empty() ? app::OpenPanelResponse::cancel : app::OpenPanelResponse::ok;
        completion(response, std::move(urls));
    }

    // Gives nullptr while the document is missing or has no window yet, so it can be polled until
    // the window exists.
    std::shared_ptr<DocumentWindowController> windowOf(const std::filesystem::path& file) {
        for (const auto& entry : controller->documents())
            if (entry.document->fileURL() == file && !entry.windows.empty())
                return std::dynamic_pointer_cast<DocumentWindowController>(entry.windows.front());
        return nullptr;
    }

    std::shared_ptr<HeldOpenPanel::Shown> shown;
};

TEST_F(OpenDialogTest, AChosenFolderGoesToThisWindowsNavigator) {
    auto window = shownWindow(dir.write("shown.md", "# Shown\n"));
    ASSERT_TRUE(window);
    window->openDocument();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->parent, &window->window());
    EXPECT_EQ(shown->configuration.message, "Choose a Markdown file or folder");
    EXPECT_EQ(shown->configuration.allowedExtensions, app::MarkdownDocumentController::openPanelExtensions());
    EXPECT_TRUE(shown->configuration.canChooseDirectories);
    EXPECT_FALSE(shown->configuration.allowsMultipleSelection);

    const auto folder = dir.path() / "project";
    std::filesystem::create_directories(folder);
    choose({folder});
    // The folder changes the navigator alone: the shown file stays and the controller gets no
    // document.
    EXPECT_EQ(window->projectFolder(), folder);
    EXPECT_EQ(std::string(window->window().get_title()), "shown.md");
    EXPECT_TRUE(controller->documents().empty());
    window->window().close();
}

// One way to ask for a file, with the expected answer to whether the new window joins the group of
// tabs.
struct OpenCommandCase {
    const char* name;
    std::function<void(DocumentWindowController&)> command;
    bool joinsTab;

    // GoogleTest finds this by the argument's type and prints the name instead of the bytes of the
    // struct.
    friend void PrintTo(const OpenCommandCase& c, std::ostream* out) { *out << c.name; }
};

class OpenCommandTest : public OpenDialogTest, public testing::WithParamInterface<OpenCommandCase> {};

TEST_P(OpenCommandTest, AChosenFileOpensInAWindowOfItsOwn) {
    auto window = shownWindow(dir.write("shown.md", "# Shown\n"));
    ASSERT_TRUE(window);
    GetParam().command(*window);
    const auto chosen = dir.write("chosen.md", "# Chosen\n");
    choose({chosen});
    ASSERT_TRUE(waitUntil([&] { return windowOf(chosen) != nullptr; }));
    auto opened = windowOf(chosen);
    EXPECT_NE(opened, window);
    EXPECT_EQ(opened->tabbingSetup().joinsTabGroupOnFirstShow, GetParam().joinsTab);
    EXPECT_EQ(window->currentFileURL(), dir.path() / "shown.md");
    // The wish for a tab must be used up by this one opening, or the next document would inherit
    // it.
    EXPECT_EQ(app::documentOpenFlags(), app::DocumentOpenFlags{});
    EXPECT_FALSE(controller->pendingPanelTabOpen());
    opened->window().close();
    window->window().close();
}

// The last argument names each run after its case, as in
// Commands/OpenCommandTest.AChosenFileOpensInAWindowOfItsOwn/NewTab, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Commands, OpenCommandTest,
    testing::Values(OpenCommandCase{"Open", [](DocumentWindowController& w) { w.openDocument(); }, false},
                    OpenCommandCase{"OpenAsTab", [](DocumentWindowController& w) { w.presentOpenPanel(true); }, true},
                    OpenCommandCase{"NewTab", [](DocumentWindowController& w) { w.newDocumentTab(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenDialogTest, ACancelledNewTabLeavesNoRequestBehind) {
    auto window = shownWindow(dir.write("shown.md", "# Shown\n"));
    ASSERT_TRUE(window);
    window->newDocumentTab();
    choose({});
    // newDocumentTab notes the wish for a tab before the user has chosen anything. Cancelling must
    // clear each place that can hold it, or a later ordinary Open would end up in a tab.
    EXPECT_EQ(app::documentOpenFlags(), app::DocumentOpenFlags{});
    EXPECT_FALSE(controller->pendingPanelTabOpen());
    EXPECT_FALSE(controller->nextOpenPanelOpensTab);
    EXPECT_TRUE(controller->documents().empty());
    window->window().close();
}

// Forwards to GIO and counts the requests to change the default.
class CountingRegistry final : public MarkdownHandlerRegistry {
public:
    std::optional<std::string> markdownContentType() override { return gio().markdownContentType(); }
    std::optional<std::string> defaultHandlerID(const std::string& type) override {
        return gio().defaultHandlerID(type);
    }
    void requestDefaultHandler(const std::string& type, const std::string& id) override {
        // Counted before forwarding, so an attempt counts even if GIO then fails to make the
        // change.
        ++requests;
        gio().requestDefaultHandler(type, id);
    }
    int requests = 0;

private:
    static MarkdownHandlerRegistry& gio() { return gioMarkdownHandlerRegistry(); }
};

// GIO reads its folders of desktop files once, so they are set before the
// first test of the program: our desktop file, and the program it names on
// PATH, where GIO looks for it.
class DesktopFilesEnvironment final : public testing::Environment {
public:
    // Needs SORVANE_SOURCE_DIR in the environment to find the desktop file. The old values of PATH
    // and XDG_DATA_DIRS are not put back afterwards, so the new ones hold for the whole program.
    void SetUp() override {
        std::filesystem::create_directories(data.path() / "share/applications");
        std::filesystem::copy_file(
            std::filesystem::path(std::getenv("SORVANE_SOURCE_DIR")) / "data/app.sorvane.Sorvane.desktop",
            data.path() / "share/applications/app.sorvane.Sorvane.desktop");
        std::filesystem::create_directories(data.path() / "bin");
        std::ofstream(data.path() / "bin/sorvane") << "#!/bin/sh\n";
        // GIO passes over a desktop file whose program it cannot find as an executable on PATH, so
        // the script needs the permission to run although its content does nothing.
        std::filesystem::permissions(data.path() / "bin/sorvane", std::filesystem::perms::owner_all);
        ::setenv("PATH", (data.path().string() + "/bin:" + std::getenv("PATH")).c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (data.path().string() + "/share:/usr/local/share:/usr/share").c_str(), 1);
    }

private:
    // Lives as long as the environment, so the folders exist until all the tests have run.
    sorvane::test::TempDir data;
};

// Registered while globals are initialised, before main starts the tests. GoogleTest takes
// ownership of the object and deletes it.
const auto* const desktopFiles = testing::AddGlobalTestEnvironment(new DesktopFilesEnvironment);

class DefaultMarkdownApplicationTest : public DocumentWindowNavigationTest {
protected:
    static std::filesystem::path mimeapps() {
        return std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "mimeapps.list";
    }

    // Asks a separate process, which reads the settings afresh from disk, so the answer shows what
    // was really written and not what this process has cached. If the command cannot be started,
    // `out` stays null and the text is empty.
    static std::string gioMime() {
        gchar* out = nullptr;
        g_spawn_command_line_sync("gio mime text/markdown", &out, nullptr, nullptr, nullptr);
        std::string text = out ? out : "";
        g_free(out);
        return text;
    }

    CountingRegistry registry;
};

TEST_F(DefaultMarkdownApplicationTest, TheFirstShownFileMakesTheApplicationTheDefaultOnce) {
    // Takes the place of the registry without a Markdown type that the base fixture installed, and
    // must come before the first window.
    useMarkdownHandlers(&registry);
    const auto folder = dir.path() / "folder";
    std::filesystem::create_directories(folder);
    auto folderWindow = makeWindow(folder);
    ASSERT_TRUE(folderWindow);
    folderWindow->present();
    drainMainContext();
    // No value at all is expected, not false: showing a folder must leave the offer open for the
    // first file.
    EXPECT_EQ(defaults->boolValue(kDidOfferAsDefaultHandlerKey), std::nullopt) << "a folder window wrote the key";
    folderWindow->window().close();

    auto first = shownWindow(dir.write("first.md", "# First\n"));
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitUntil([&] { return gioMime().find("app.sorvane.Sorvane.desktop") != std::string::npos; }))
        << gioMime();
    EXPECT_EQ(defaults->boolValue(kDidOfferAsDefaultHandlerKey), true);
    EXPECT_EQ(registry.requests, 1);
    // Content and time of writing are both kept, since writing the same bytes again would change
    // only the time.
    const auto written = readAll(mimeapps());
    const auto writtenAt = std::filesystem::last_write_time(mimeapps());

    auto second = shownWindow(dir.write("second.md", "# Second\n"));
    ASSERT_TRUE(second);
    drainMainContext();
    // Tries both other ways to show a file, a second window and a navigation in the first one.
    // Neither may raise the count above one or touch the settings file.
    first->navigate({dir.write("third.md", "# Third\n"), std::nullopt}, NavigationIntent::normal);
    ASSERT_TRUE(shows(*first, "Third"));
    EXPECT_EQ(registry.requests, 1);
    EXPECT_EQ(readAll(mimeapps()), written);
    EXPECT_EQ(std::filesystem::last_write_time(mimeapps()), writtenAt);
    first->window().close();
    second->window().close();
}

}  // namespace
}  // namespace sorvane::document::test
