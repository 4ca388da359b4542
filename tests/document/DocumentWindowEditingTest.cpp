#include "DocumentWindowFixture.h"
#include "HeldDocumentReader.h"

#include "app/core/MarkdownDocument.h"
#include "document/DocumentWindowEditing.h"
#include "editor/core/EditorPageCalls.h"
#include "support/ShownDialogs.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

namespace sorvane::document::test {
namespace {

std::string contentsOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DocumentWindowEditingTest : public DocumentWindowFixture {
protected:
    static bool enterWithTheButton(DocumentWindowController& window) {
        auto& button = window.editing().editButton();
        if (!button.get_sensitive()) return false;
        gtk_widget_activate(GTK_WIDGET(button.gobj()));
        return waitUntil([&] { return window.splitViewController().isEditorVisible(); });
    }

    /// Types `text` at the start, as the page's own input would.
    static void type(DocumentWindowController& window, const std::string& text) {
        evaluateInEditor(window, editor::insertTextAtCall(text, 0, 0));
    }

    /// Opens the editor and types `text` at the start, until the window
    /// counts it as unsaved.
    static bool typeInTheEditor(DocumentWindowController& window, const std::string& text) {
        if (!enterWithTheButton(window)) return false;
        type(window, text);
        return waitUntil([&] { return window.hasUnsavedEditorChanges(); });
    }

    /// The alert shown over `window`, or null.
    static GtkWidget* shownAlert() {
        return sorvane::test::shownToplevel("edit-session-alert");
    }

    /// The alerts shown now.
    static std::vector<GtkWidget*> shownAlerts() {
        return sorvane::test::shownToplevels("edit-session-alert");
    }

    /// Activates the button labelled `label` of `alert`.
    static bool pressAlertButton(GtkWidget* alert, const std::string& label) {
        return sorvane::test::pressDialogButton(alert, label);
    }

    /// Answers the shown alert with the button labelled `label`.
    static bool answerAlert(const std::string& label) {
        GtkWidget* alert = nullptr;
        if (!waitUntil([&] { return (alert = shownAlert()) != nullptr; })) return false;
        return pressAlertButton(alert, label) && waitUntil([] { return shownAlert() == nullptr; });
    }

};

TEST_F(DocumentWindowEditingTest, TypingMarksEditedSaveWritesAndEscapeShowsTheNewText) {
    auto window = openShown("notes.md", "# Notes\n\nThe first line.\n");
    ASSERT_TRUE(window);
    ASSERT_TRUE(enterWithTheButton(*window));
    EXPECT_TRUE(window->isEditing());
    EXPECT_TRUE(window->editing().editButton().get_active());
    EXPECT_EQ(subtitle(*window), "");

    type(*window, "Added by hand. ");
    ASSERT_TRUE(waitUntil([&] { return subtitle(*window) == "Edited"; }));
    EXPECT_TRUE(window->hasUnsavedEditorChanges());
    ASSERT_TRUE(editorDrawn(*window));
    ASSERT_TRUE(settledScreenshot(window->window(), "document-window-editor.png"));

    const auto accels = application->get_accels_for_action("win.save");
    ASSERT_EQ(accels.size(), 1u);
    EXPECT_EQ(accels.front(), "<Control>s");
    ASSERT_TRUE(window->window().activate_action("win.save"));
    ASSERT_TRUE(waitUntil([&] { return contentsOf(file) == "Added by hand. # Notes\n\nThe first line.\n"; }));
    ASSERT_TRUE(waitUntil([&] { return subtitle(*window).empty(); }));
    EXPECT_FALSE(window->hasUnsavedEditorChanges());

    // Escape in the page leaves the editor; the preview shows the saved text.
    evaluateInEditor(*window, "document.querySelector('.cm-content').dispatchEvent(new KeyboardEvent('keydown', "
                              "{ key: 'Escape', bubbles: true, cancelable: true })); true");
    ASSERT_TRUE(waitUntil([&] { return !window->isEditing(); }));
    EXPECT_FALSE(window->editing().editButton().get_active());
    EXPECT_TRUE(waitUntil([&] {
        return evaluate(*window, "return document.body.innerText.includes('Added by hand.');") == "true";
    }));
    ASSERT_TRUE(settledScreenshot(window->window(), "document-window-after-editing.png"));
}

TEST_F(DocumentWindowEditingTest, UnsavedTextSurvivesLeavingAndTheNextEntryShowsIt) {
    auto window = openShown("draft.md", "Original.\n");
    ASSERT_TRUE(window);
    ASSERT_TRUE(enterWithTheButton(*window));
    type(*window, "Draft: ");
    ASSERT_TRUE(waitUntil([&] { return subtitle(*window) == "Edited"; }));
    gtk_widget_activate(GTK_WIDGET(window->editing().editButton().gobj()));
    ASSERT_TRUE(waitUntil([&] { return !window->isEditing(); }));
    EXPECT_EQ(subtitle(*window), "Edited");
    EXPECT_EQ(contentsOf(file), "Original.\n");
    ASSERT_TRUE(enterWithTheButton(*window));
    ASSERT_TRUE(waitUntil([&] {
        return evaluateInEditor(*window, editor::getMarkdownCall()) == "\"Draft: Original.\\n\"";
    }));
    EXPECT_TRUE(window->hasUnsavedEditorChanges());
}

// The editor's page process ends while the user edits (a crash, the system
// taking its memory back): the editor comes back with the text last read
// from it, still counted as unsaved, and typing and saving work again.
TEST_F(DocumentWindowEditingTest, AnEditorWhosePageProcessEndedTakesTypingAndSavesAgain) {
    auto window = openShown("crash.md", "Before.\n");
    ASSERT_TRUE(window);
    ASSERT_TRUE(typeInTheEditor(*window, "Saved. "));
    ASSERT_TRUE(window->window().activate_action("win.save"));
    ASSERT_TRUE(waitUntil([&] { return contentsOf(file) == "Saved. Before.\n" && !window->hasUnsavedEditorChanges(); }));
    type(*window, "Unsaved. ");
    ASSERT_TRUE(waitUntil([&] { return window->hasUnsavedEditorChanges(); }));

    auto* editor = window->splitViewController().cachedEditorViewController();
    ASSERT_TRUE(editor);
    webkit_web_view_terminate_web_process(editor->webView());
    ASSERT_TRUE(waitUntil([&] {
        const auto text = evaluateInEditor(*window, editor::getMarkdownCall());
        return text == "\"Saved. Before.\\n\"" || text == "\"Unsaved. Saved. Before.\\n\"";
    }));
    EXPECT_TRUE(window->isEditing());
    EXPECT_TRUE(window->hasUnsavedEditorChanges());
    EXPECT_EQ(subtitle(*window), "Edited");

    const std::string shown = evaluateInEditor(*window, editor::getMarkdownCall());
    type(*window, "After. ");
    const std::string expected = "After. " + nlohmann::json::parse(shown).get<std::string>();
    ASSERT_TRUE(waitUntil([&] {
        return evaluateInEditor(*window, editor::getMarkdownCall()) == nlohmann::json(expected).dump();
    }));
    ASSERT_TRUE(window->window().activate_action("win.save"));
    ASSERT_TRUE(waitUntil([&] { return contentsOf(file) == expected; })) << contentsOf(file);
    EXPECT_TRUE(waitUntil([&] { return !window->hasUnsavedEditorChanges(); }));
}

TEST_F(DocumentWindowEditingTest, SavingWithNothingToSaveWritesNothing) {
    auto window = openShown("calm.md", "Calm.\n");
    ASSERT_TRUE(window);
    const auto before = std::filesystem::last_write_time(file);
    ASSERT_TRUE(window->window().activate_action("win.save"));
    drainMainContext();
    EXPECT_EQ(std::filesystem::last_write_time(file), before);
    EXPECT_FALSE(window->editing().session().isEditorCommitInFlight());
}

TEST_F(DocumentWindowEditingTest, ClosingWithUnsavedTextAsksCancelKeepsTheWindowDontSaveClosesIt) {
    auto window = openShown("close.md", "Keep me.\n");
    ASSERT_TRUE(window);
    ASSERT_TRUE(typeInTheEditor(*window, "Unsaved "));

    window->window().close();
    ASSERT_TRUE(waitUntil([] { return shownAlert() != nullptr; }));
    ASSERT_TRUE(settledScreenshot(*Glib::wrap(GTK_WINDOW(shownAlert())), "document-window-unsaved-alert.png"));
    ASSERT_TRUE(answerAlert("Cancel"));
    drainMainContext();
    EXPECT_TRUE(window->window().get_visible());
    EXPECT_TRUE(closedWindows.empty());
    EXPECT_TRUE(window->hasUnsavedEditorChanges());

    window->window().close();
    ASSERT_TRUE(answerAlert("Don\u2019t Save"));
    ASSERT_TRUE(waitUntil([&] { return !closedWindows.empty(); }));
    EXPECT_FALSE(window->window().get_visible());
    EXPECT_EQ(contentsOf(file), "Keep me.\n");
}

// A reload after another program wrote the file is read on a worker; text
// typed and left unsaved before that read ends must survive it, and the next
// save must meet the other program's text as a conflict.
TEST_F(DocumentWindowEditingTest, TextLeftUnsavedWhileAReloadIsReadSurvivesIt) {
    HeldReader reader;
    documentReader = &reader;
    useManualClock();
    auto window = openShown("reload.md", "Before.\n");
    ASSERT_TRUE(window);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "Elsewhere.\n";
    }
    ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() > 0; }));
    advance(app::FileWatcher::kChangeDebounce);
    ASSERT_EQ(reader.held.size(), 1u);

    ASSERT_TRUE(typeInTheEditor(*window, "Mine. "));
    gtk_widget_activate(GTK_WIDGET(window->editing().editButton().gobj()));
    ASSERT_TRUE(waitUntil([&] { return !window->isEditing(); }));

    reader.answer(0, "Elsewhere.\n");
    drainMainContext();
    EXPECT_TRUE(window->hasUnsavedEditorChanges());
    EXPECT_EQ(window->editing().session().editorDraftMarkdown(), "Mine. Before.\n");
    EXPECT_EQ(subtitle(*window), "Edited");

    ASSERT_TRUE(window->window().activate_action("win.save"));
    ASSERT_TRUE(answerAlert("Cancel")) << "the other program's text is a conflict";
    EXPECT_EQ(contentsOf(file), "Elsewhere.\n");
    EXPECT_TRUE(window->hasUnsavedEditorChanges());
}

// Another program writes the file while the editor is open and nothing of the
// user's is left in it: leaving the editor shows the file's text, not the
// editor's copy of what was there before.
TEST_F(DocumentWindowEditingTest, LeavingTheEditorWithNothingChangedShowsWhatAnotherProgramWrote) {
    struct Case {
        const char* name;
        bool typeAndTakeBack;
    };
    const Case cases[] = {{"untouched", false}, {"typed and taken back", true}};
    HeldReader reader;
    documentReader = &reader;
    useManualClock();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reader.held.clear();
        auto window = openShown(std::string("outside-") + (c.typeAndTakeBack ? "b" : "a") + ".md", "Before.\n");
        ASSERT_TRUE(window);
        ASSERT_TRUE(enterWithTheButton(*window));
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << "Elsewhere.\n";
        }
        ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() > 0; }));
        advance(app::FileWatcher::kChangeDebounce);
        ASSERT_EQ(reader.held.size(), 1u);
        reader.answer(0, "Elsewhere.\n");
        drainMainContext();
        if (c.typeAndTakeBack) {
            type(*window, "Mine. ");
            ASSERT_TRUE(waitUntil([&] { return window->hasUnsavedEditorChanges(); }));
            evaluateInEditor(*window, editor::insertTextAtCall("", 0, 6));
            ASSERT_TRUE(waitUntil([&] {
                return evaluateInEditor(*window, editor::getMarkdownCall()) == "\"Before.\\n\"";
            }));
        }

        gtk_widget_activate(GTK_WIDGET(window->editing().editButton().gobj()));
        ASSERT_TRUE(waitUntil([&] { return !window->isEditing(); }));
        EXPECT_FALSE(window->hasUnsavedEditorChanges());
        EXPECT_EQ(subtitle(*window), "");
        EXPECT_TRUE(waitUntil([&] {
            return evaluate(*window, "return document.body.innerText.includes('Elsewhere.');") == "true";
        }));
        EXPECT_EQ(window->currentMarkdown(), std::optional<std::string>("Elsewhere.\n"));
        EXPECT_EQ(contentsOf(file), "Elsewhere.\n");
        window->window().close();
        drainMainContext();
    }
}

// A file that begins with a byte-order mark (as some editors on other systems
// write them) keeps it when the editor saves over it.
TEST_F(DocumentWindowEditingTest, SavingKeepsTheFilesByteOrderMark) {
    struct Case {
        const char* name;
        bool writtenElsewhereFirst;
    };
    const Case cases[] = {{"saved over the opened file", false}, {"kept over another program's text", true}};
    const std::string mark = "\xEF\xBB\xBF";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = openShown(std::string("marked-") + (c.writtenElsewhereFirst ? "b" : "a") + ".md",
                                mark + "Before.\n");
        ASSERT_TRUE(window);
        ASSERT_TRUE(typeInTheEditor(*window, "Mine. "));
        if (c.writtenElsewhereFirst) {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << mark << "Elsewhere.\n";
        }
        ASSERT_TRUE(window->window().activate_action("win.save"));
        if (c.writtenElsewhereFirst) ASSERT_TRUE(answerAlert("Keep My Changes"));
        ASSERT_TRUE(waitUntil([&] { return !window->hasUnsavedEditorChanges(); }));
        EXPECT_EQ(contentsOf(file), mark + "Mine. Before.\n");
        window->window().close();
        drainMainContext();
    }
}

// The file goes away or turns unreadable while the editor holds unsaved
// text, and the save writes it again at its place: the window follows that
// file from then on, and shows what another program writes into it later.
TEST_F(DocumentWindowEditingTest, AFileWrittenAgainAfterTheQuestionIsFollowedAfterwards) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> spoil;
        const char* button;
    };
    const Case cases[] = {
        {"removed", [](const std::filesystem::path& gone) { std::filesystem::remove(gone); }, "Recreate File"},
        {"not UTF-8",
         [](const std::filesystem::path& spoilt) {
             std::ofstream out(spoilt, std::ios::binary | std::ios::trunc);
             out << "\xff\xfe";
         },
         "Save Anyway"},
    };
    useManualClock();
    // Runs the watcher's delays until `done`.
    auto settleUntil = [&](const std::function<bool()>& done) {
        return waitUntil([&] {
            if (clock.pendingTimers() > 0)
                advance(app::FileWatcher::kMoveResolutionDelay + app::FileWatcher::kRearmDelay);
            return done();
        });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = openShown(std::string("again-") + c.button[0] + ".md", "Before.\n");
        ASSERT_TRUE(window);
        ASSERT_TRUE(typeInTheEditor(*window, "Mine. "));
        c.spoil(file);
        // The watcher takes the event, then gives up on the file (or reports
        // the change, which the unsaved text ignores).
        ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() > 0; }));
        ASSERT_TRUE(settleUntil([&] { return clock.pendingTimers() == 0; }));

        ASSERT_TRUE(window->window().activate_action("win.save"));
        ASSERT_TRUE(answerAlert(c.button));
        ASSERT_TRUE(waitUntil([&] { return !window->hasUnsavedEditorChanges(); }));
        EXPECT_EQ(contentsOf(file), "Mine. Before.\n");
        gtk_widget_activate(GTK_WIDGET(window->editing().editButton().gobj()));
        ASSERT_TRUE(waitUntil([&] { return !window->isEditing(); }));

        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << "Elsewhere.\n";
        }
        EXPECT_TRUE(settleUntil([&] { return window->currentMarkdown() == std::optional<std::string>("Elsewhere.\n"); }));
        EXPECT_TRUE(waitUntil([&] {
            return evaluate(*window, "return document.body.innerText.includes('Elsewhere.');") == "true";
        }));
        window->window().close();
        drainMainContext();
    }
}

TEST_F(DocumentWindowEditingTest, TheApplicationsConfirmationSavesWhenAskedTo) {
    auto window = openShown("quit.md", "Before.\n");
    ASSERT_TRUE(window);
    ASSERT_TRUE(typeInTheEditor(*window, "After. "));
    std::optional<bool> proceeded;
    window->confirmUnsavedChanges([&](bool proceed) { proceeded = proceed; });
    ASSERT_TRUE(answerAlert("Save"));
    ASSERT_TRUE(waitUntil([&] { return proceeded.has_value(); }));
    EXPECT_TRUE(*proceeded);
    EXPECT_EQ(contentsOf(file), "After. Before.\n");
    EXPECT_FALSE(window->isEditing());
}

// The application's question before quitting is still open when the window
// goes (its own close question was answered): whoever asked hears that the
// window did not save, instead of waiting for an answer that never comes.
TEST_F(DocumentWindowEditingTest, AQuestionStillOpenWhenItsWindowGoesIsAnswered) {
    auto window = openShown("gone.md", "Before.\n");
    ASSERT_TRUE(window);
    ASSERT_TRUE(typeInTheEditor(*window, "After. "));
    std::optional<bool> proceeded;
    window->confirmUnsavedChanges([&](bool proceed) { proceeded = proceed; });
    ASSERT_TRUE(waitUntil([] { return shownAlerts().size() == 1; }));
    GtkWidget* quitQuestion = shownAlerts().front();

    window->window().close();
    GtkWidget* closeQuestion = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (GtkWidget* alert : shownAlerts())
            if (alert != quitQuestion) closeQuestion = alert;
        return closeQuestion != nullptr;
    }));
    ASSERT_TRUE(pressAlertButton(closeQuestion, "Don\u2019t Save"));
    ASSERT_TRUE(waitUntil([&] { return !closedWindows.empty(); }));
    // The application lets a closed window go.
    window.reset();

    ASSERT_TRUE(waitUntil([&] { return proceeded.has_value(); }));
    EXPECT_FALSE(*proceeded);
    EXPECT_EQ(contentsOf(file), "Before.\n");
}

}  // namespace
}  // namespace sorvane::document::test
