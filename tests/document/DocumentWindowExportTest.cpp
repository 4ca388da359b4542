// The window's print and export commands reach the dialogs with what the
// window shows.
#include "DocumentWindowFixture.h"

#include "document/DocumentWindowEditing.h"
#include "export/core/DocumentExportFormat.h"
#include "export/ui/DocumentExportSession.h"
#include "export/ui/ExportDialog.h"
#include "export/ui/PrintDialog.h"
#include "support/ProgramRun.h"
#include "support/WindowPicture.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <fstream>
#include <sstream>

namespace sorvane::document::test {
namespace {

// Reads in binary mode, so the result can be compared byte for byte with the text a test wrote. A
// file that cannot be opened gives an empty string instead of an error, so a missing export shows
// up as a word not found.
std::string contentsOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// A document long enough that the preview shows it in two steps: its first
/// screens, then the rest.
std::string longDocument()
{
    // 1500 paragraphs of 69 to 72 characters make 106905 bytes with the heading. The text is plain
    // ASCII, so its size in bytes is also its length in characters, which the editing test relies
    // on for its offset.
    std::string text = "# Long report\n\n";
    for (int i = 0; i < 1500; ++i)
        text += "Paragraph " + std::to_string(i) + " of the long report, with words enough to fill its line.\n\n";
    return text;
}

// The overrides that show() installs capture this fixture and fill the members below. The tests
// drive the dialogs through those members instead of answering a file chooser on screen.
class DocumentWindowExportTest : public DocumentWindowFixture {
protected:
    // Writes the text to report.md, replacing what an earlier call left there, and opens a new
    // window on it. Returns null when the window cannot be made or its first document is not
    // painted in time, so callers assert on the result.
    std::shared_ptr<DocumentWindowController> show(const std::string& text)
    {
        const auto file = dir.path() / "report.md";
        // The temporary stream closes at the end of this statement, so the whole text is on disk
        // before the window opens the file.
        std::ofstream(file) << text;
        auto window = makeWindow(file);
        if (!window) return nullptr;
        window->window().set_default_size(900, 700);
        window->present();
        if (!waitUntil([&] { return window->previewViewController().hasPaintedFirstDocument(); })) return nullptr;
        auto& flow = window->previewViewController().exportFlowOverrides;
        // The answer is stored and not called here, so a test can look at the request first and
        // then decide where the export goes.
        flow.chooseDestination = [this](const exporting::ExportDestinationRequest& request,
                                        std::function<void(std::optional<std::filesystem::path>)> answer) {
            requests.push_back(request);
            pendingAnswer = std::move(answer);
        };
        flow.exportDialogShown = [this](const std::shared_ptr<exporting::ExportDialog>& dialog) {
            exportDialog = dialog;
        };
        flow.printDialogShown = [this](const std::shared_ptr<exporting::PrintDialog>& dialog) {
            printDialog = dialog;
        };
        return window;
    }

    // Only ever appended to by the override, so a size of one proves that a single click on Save
    // asked for a destination once.
    std::vector<exporting::ExportDestinationRequest> requests;
    // Taken out with std::exchange before it is called: a new answer stored during that call would
    // otherwise be lost when the member is cleared.
    std::function<void(std::optional<std::filesystem::path>)> pendingAnswer;
    // Holding the dialogs here keeps the objects alive after they end, so hasEnded() can still be
    // asked.
    std::shared_ptr<exporting::ExportDialog> exportDialog;
    std::shared_ptr<exporting::PrintDialog> printDialog;
};

TEST_F(DocumentWindowExportTest, ExportAsPDFWritesWhatTheWindowShows)
{
    // The stored format differs from PDF on purpose: only then can the test tell that the PDF
    // command brings its own format and leaves the stored one alone.
    exporting::storeExportFormat(exporting::DocumentExportFormat::epub, defaults.get());
    auto window = show("# Export me\n\nThe body of the report.\n");
    ASSERT_TRUE(window);
    window->window().activate_action("win.export-markdown-as-pdf");
    ASSERT_TRUE(waitUntil([&] { return exportDialog != nullptr; }, 60000));
    EXPECT_EQ(exportDialog->selectedFormat(), exporting::DocumentExportFormat::pdf);
    EXPECT_EQ(gtk_window_get_transient_for(exportDialog->window().gobj()), GTK_WINDOW(window->window().gobj()));
    EXPECT_TRUE(settledScreenshot(exportDialog->window(), "document-window-export-dialog.png"));

    // The request is checked right after the signal with no wait, so the click handler has to ask
    // for the destination before it returns.
    g_signal_emit_by_name(exportDialog->saveButton().gobj(), "clicked");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].proposedName, "report.pdf");
    EXPECT_EQ(requests[0].folder, dir.path());
    const auto pdf = dir.path() / "report.pdf";
    std::exchange(pendingAnswer, nullptr)(pdf);
    ASSERT_TRUE(waitUntil([&] { return exportDialog->hasEnded(); }, 60000));
    // The final "-" makes pdftotext write to its standard output. Page text in a PDF is usually
    // compressed, so a search of the raw file would not find it.
    auto text = sorvane::test::runProgram({"/usr/bin/pdftotext", pdf.string(), "-"},
                                          sorvane::test::environmentWithout({}));
    EXPECT_NE(text.out.find("Export me"), std::string::npos) << text.out;
    EXPECT_EQ(exporting::storedExportFormat(defaults.get()), exporting::DocumentExportFormat::epub);

    // A plain export starts with the format picked last.
    exportDialog.reset();
    window->window().activate_action("win.export-markdown-document");
    // This waits for a new dialog only because the member was reset above; the ended one, still
    // held, would satisfy it at once.
    ASSERT_TRUE(waitUntil([&] { return exportDialog != nullptr; }, 60000));
    EXPECT_EQ(exportDialog->selectedFormat(), exporting::DocumentExportFormat::epub);
    exportDialog->close();
}

TEST_F(DocumentWindowExportTest, PrintShowsThePrintDialogAndCancelClosesItsSession)
{
    auto window = show("# Print me\n");
    ASSERT_TRUE(window);
    window->window().activate_action("win.print-markdown");
    ASSERT_TRUE(waitUntil([&] { return printDialog != nullptr; }, 60000));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(printDialog->dialog())), GTK_WINDOW(window->window().gobj()));
    EXPECT_TRUE(settledScreenshot(GTK_WIDGET(printDialog->dialog()), "document-window-print-dialog.png"));
    // The response signal runs its handlers before this call returns, so the end of the dialog and
    // of its session is checked without waiting.
    gtk_dialog_response(GTK_DIALOG(printDialog->dialog()), GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(printDialog->hasEnded());
    EXPECT_TRUE(printDialog->session().isClosed());
}

// What the user typed and has not saved goes into the exported file, whichever
// way the format is written: from the Markdown text (HTML) or from the page
// (PDF, EPUB), also at the end of a long article. The editor stays open with
// its unsaved text and the file is not touched.
TEST_F(DocumentWindowExportTest, ExportWhileEditingTakesTheTextTypedInTheEditor)
{
    struct Case {
        const char* name;
        exporting::DocumentExportFormat format;
        bool longText;
        const char* extension;
    };
    const Case cases[] = {
        {"HTML", exporting::DocumentExportFormat::html, false, "html"},
        {"PDF", exporting::DocumentExportFormat::pdf, false, "pdf"},
        {"EPUB", exporting::DocumentExportFormat::epub, false, "epub"},
        {"EPUB of a long article", exporting::DocumentExportFormat::epub, true, "epub"},
        {"HTML of a long article", exporting::DocumentExportFormat::html, true, "html"},
    };
    // Occurs in neither document text, so finding it in an export proves that the typed text got
    // there.
    const std::string word = "Zanzibarish";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture. A request left from the last round would break the count of
        // one, and its dialog would end the wait below too early.
        requests.clear();
        exportDialog.reset();
        const std::string text = c.longText ? longDocument() : std::string("# Export me\n\nThe body of the report.\n");
        auto window = show(text);
        ASSERT_TRUE(window);
        // The long cases type after the last paragraph, at 106905, which lies outside what the
        // preview paints first. The short ones type before the "#", which turns the heading into a
        // plain line but keeps the word.
        const std::int64_t offset = c.longText ? std::int64_t(text.size()) : 0;
        ASSERT_TRUE(typeInTheEditor(*window, word + " ", offset));

        window->window().activate_action("win.export-markdown-document");
        ASSERT_TRUE(waitUntil([&] { return exportDialog != nullptr; }, 60000));
        exportDialog->selectFormat(c.format);
        g_signal_emit_by_name(exportDialog->saveButton().gobj(), "clicked");
        ASSERT_EQ(requests.size(), 1u);
        const auto destination = dir.path() / (std::string("exported.") + c.extension);
        std::exchange(pendingAnswer, nullptr)(destination);
        ASSERT_TRUE(waitUntil([&] { return exportDialog->hasEnded(); }, 60000));

        std::string exported;
        if (c.format == exporting::DocumentExportFormat::pdf) {
            exported = sorvane::test::runProgram({"/usr/bin/pdftotext", destination.string(), "-"},
                                                 sorvane::test::environmentWithout({}))
                           .out;
        } else if (c.format == exporting::DocumentExportFormat::epub) {
            // An EPUB is a zip archive with compressed pages. With -p, unzip writes every member
            // matching the pattern to its output one after another, whatever folder of the archive
            // it is in.
            exported = sorvane::test::runProgram({"/usr/bin/unzip", "-p", destination.string(), "*.xhtml"},
                                                 sorvane::test::environmentWithout({}))
                           .out;
        } else {
            exported = contentsOf(destination);
        }
        EXPECT_NE(exported.find(word), std::string::npos);
        EXPECT_TRUE(window->isEditing());
        EXPECT_TRUE(window->hasUnsavedEditorChanges());
        EXPECT_EQ(contentsOf(dir.path() / "report.md"), text);
    }
}

// Nothing is sent to a printer: the test looks for the typed word in the preview page, then
// cancels the dialog.
TEST_F(DocumentWindowExportTest, PrintWhileEditingPrintsTheTextTypedInTheEditor)
{
    auto window = show("# Print me\n");
    ASSERT_TRUE(window);
    ASSERT_TRUE(typeInTheEditor(*window, "Zanzibarish ", 0));
    window->window().activate_action("win.print-markdown");
    ASSERT_TRUE(waitUntil([&] { return printDialog != nullptr; }, 60000));
    // The page the print session was made from.
    EXPECT_EQ(evaluate(*window, "return document.body.innerText.includes('Zanzibarish');"), "true");
    EXPECT_TRUE(window->isEditing());
    gtk_dialog_response(GTK_DIALOG(printDialog->dialog()), GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(printDialog->hasEnded());
}

}  // namespace
}  // namespace sorvane::document::test
