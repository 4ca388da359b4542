// The window's print and export commands reach the dialogs with what the
// window shows.
#include "DocumentWindowFixture.h"

#include "export/core/DocumentExportFormat.h"
#include "export/ui/DocumentExportSession.h"
#include "export/ui/ExportDialog.h"
#include "export/ui/PrintDialog.h"
#include "support/ProgramRun.h"
#include "support/WindowPicture.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <fstream>

namespace sorvane::document::test {
namespace {

class DocumentWindowExportTest : public DocumentWindowFixture {
protected:
    std::shared_ptr<DocumentWindowController> show(const std::string& text)
    {
        const auto file = dir.path() / "report.md";
        std::ofstream(file) << text;
        auto window = makeWindow(file);
        if (!window) return nullptr;
        window->window().set_default_size(900, 700);
        window->present();
        if (!waitUntil([&] { return window->previewViewController().hasPaintedFirstDocument(); })) return nullptr;
        auto& flow = window->previewViewController().exportFlowOverrides;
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

    std::vector<exporting::ExportDestinationRequest> requests;
    std::function<void(std::optional<std::filesystem::path>)> pendingAnswer;
    std::shared_ptr<exporting::ExportDialog> exportDialog;
    std::shared_ptr<exporting::PrintDialog> printDialog;
};

TEST_F(DocumentWindowExportTest, ExportAsPDFWritesWhatTheWindowShows)
{
    exporting::storeExportFormat(exporting::DocumentExportFormat::epub, defaults.get());
    auto window = show("# Export me\n\nThe body of the report.\n");
    ASSERT_TRUE(window);
    window->window().activate_action("win.export-markdown-as-pdf");
    ASSERT_TRUE(waitUntil([&] { return exportDialog != nullptr; }, 60000));
    EXPECT_EQ(exportDialog->selectedFormat(), exporting::DocumentExportFormat::pdf);
    EXPECT_EQ(gtk_window_get_transient_for(exportDialog->window().gobj()), GTK_WINDOW(window->window().gobj()));
    EXPECT_TRUE(settledScreenshot(exportDialog->window(), "document-window-export-dialog.png"));

    g_signal_emit_by_name(exportDialog->saveButton().gobj(), "clicked");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].proposedName, "report.pdf");
    EXPECT_EQ(requests[0].folder, dir.path());
    const auto pdf = dir.path() / "report.pdf";
    std::exchange(pendingAnswer, nullptr)(pdf);
    ASSERT_TRUE(waitUntil([&] { return exportDialog->hasEnded(); }, 60000));
    auto text = sorvane::test::runProgram({"/usr/bin/pdftotext", pdf.string(), "-"},
                                          sorvane::test::environmentWithout({}));
    EXPECT_NE(text.out.find("Export me"), std::string::npos) << text.out;
    EXPECT_EQ(exporting::storedExportFormat(defaults.get()), exporting::DocumentExportFormat::epub);

    // A plain export starts with the format picked last.
    exportDialog.reset();
    window->window().activate_action("win.export-markdown-document");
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
    gtk_dialog_response(GTK_DIALOG(printDialog->dialog()), GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(printDialog->hasEnded());
    EXPECT_TRUE(printDialog->session().isClosed());
}

}  // namespace
}  // namespace sorvane::document::test
