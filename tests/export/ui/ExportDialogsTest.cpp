// The export and print dialogs over a real preview page: what Save asks of
// the file chooser and writes, what is remembered, failures shown over the
// dialog, and the paper print laid out for the chosen size and scale, then
// printed through GTK's file printer.
#include "export/ui/DocumentExportFlows.h"

#include "WebKitTestHost.h"
#include "export/core/PrintSizeRules.h"
#include "export/ui/DocumentExportSession.h"
#include "export/ui/ExportDialog.h"
#include "export/ui/PageScriptCall.h"
#include "export/ui/PrintDialog.h"
#include "export/ui/SharedPrintSetup.h"
#include "platform/concurrency/ManualMainLoop.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/WindowPicture.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>
#include <webkit/webkit.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace sorvane::exporting {
namespace {

using test::WebKitTestHost;

// The smallest page that passes for a rendered document: an article of class markdown-body. The
// PDF tests search for its heading "Quarterly report", so changing these words means changing
// those checks too.
constexpr const char* kPreview = R"(<!DOCTYPE html><html><head><title>report</title></head><body>
<article class="markdown-body"><h1>Quarterly report</h1><p>Exported words stay words.</p>
<table><tr><td>cell</td></tr></table></article></body></html>)";

// A missing or unreadable file gives an empty string rather than an error, so a check on the
// leading bytes simply fails. Binary mode keeps bytes such as the \r\n in the PNG signature as
// they are.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

/// Whether GTK has drawn `window` yet.
bool drawn(GtkWidget* window)
{
    // The texture comes back as a reference this function has to drop. Only whether there was one
    // matters here.
    GdkTexture* texture = test::drawWindow(window);
    if (!texture) return false;
    g_object_unref(texture);
    return true;
}

/// The first notebook inside `widget`: the print dialog's pages.
GtkNotebook* findNotebook(GtkWidget* widget)
{
    if (GTK_IS_NOTEBOOK(widget)) return GTK_NOTEBOOK(widget);
    // Depth first, so a notebook nested under an earlier child is found before one under a later
    // sibling. Null means the whole subtree has none.
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkNotebook* found = findNotebook(child)) return found;
    return nullptr;
}

/// A file chooser that records what it was asked and answers when told.
struct RecordingChooser {
    // Grows by one with each chooser opened and is never cleared during a test, so its size also
    // counts the choosers opened so far.
    std::vector<ExportDestinationRequest> requests;
    // The reply the dialog is waiting for, empty while no chooser is open. A second request before
    // an answer would replace the first.
    std::function<void(std::optional<std::filesystem::path>)> pending;

    ChooseExportDestination chooser()
    {
        // The function returned holds a pointer to this object, so the recorder has to outlive
        // each dialog that was given it.
        return [this](const ExportDestinationRequest& request,
                      std::function<void(std::optional<std::filesystem::path>)> answer) {
            requests.push_back(request);
            pending = std::move(answer);
        };
    }
    void answer(std::optional<std::filesystem::path> path)
    {
        // Emptied before the callback runs, so a callback that opens another chooser at once can
        // store its own reply without losing it. It also makes a second answer to one request fail
        // the check below.
        auto callback = std::exchange(pending, nullptr);
        // This assertion only leaves answer(); the calling test goes on, marked as failed.
        ASSERT_TRUE(callback);
        callback(std::move(path));
    }
};

class ExportDialogsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Registers gtkmm's wrapper types, which Glib::wrap in SetUp needs to turn the host's
        // GtkWindow into a Gtk::Window.
        Gtk::init_gtkmm_internals();
        host_ = std::make_unique<WebKitTestHost>(WebKitTestHost::Options{.width = 700});
    }
    static void TearDownTestSuite() { host_.reset(); }

    void SetUp() override
    {
        // The host and its web view are shared by the tests of a suite, so the page is loaded
        // afresh for each one. PrintDialogTest relies on this too, and one of its tests then loads
        // another page over it.
        ASSERT_TRUE(host_->loadHTML(kPreview));
        window_ = Glib::wrap(GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(host_->view()))));
        gtk_window_set_title(window_->gobj(), "report.md");
        // New for each test, so a format or point size remembered by one cannot change what the
        // next one opens with.
        defaults_ = platform::makeInMemoryDefaults();
    }

    // A dialog a failed test left open must not reach into the next one.
    void TearDown() override
    {
        if (exportDialog_) exportDialog_->close();
        // A print dialog has to be answered rather than closed, and only once: the test may
        // already have sent its response and seen the dialog end.
        if (printDialog_ && !printDialog_->hasEnded())
            gtk_dialog_response(GTK_DIALOG(printDialog_->dialog()), GTK_RESPONSE_CANCEL);
        dismissAlerts();
        host_->pump(50);
    }

    bool waitFor(const std::function<bool()>& done)
    {
        // Two loops have to turn: the host runs GTK's and WebKit's events, while work posted to
        // loop_ moves only when runUntilIdle is called. Waiting on the host alone would leave the
        // export flows stuck halfway.
        return host_->waitUntil(
            [&] {
                loop_.runUntilIdle();
                return done();
            },
            60000);
    }

    ExportFlowDependencies dependencies()
    {
        ExportFlowDependencies result;
        result.mainLoop = &loop_;
        result.defaults = defaults_;
        result.chooseDestination = chooser_.chooser();
        // The flows return no dialog to their caller, so these two hooks are how the tests get
        // hold of one. They keep a shared reference, which lets a test ask hasEnded() after the
        // window has gone.
        result.exportDialogShown = [this](const std::shared_ptr<ExportDialog>& dialog) { exportDialog_ = dialog; };
        result.printDialogShown = [this](const std::shared_ptr<PrintDialog>& dialog) { printDialog_ = dialog; };
        return result;
    }

    std::shared_ptr<ExportDialog> openExport(std::optional<DocumentExportFormat> format)
    {
        // Cleared first, or the wait below would be met at once by a dialog from an earlier call.
        exportDialog_.reset();
        exportDocument(host_->view(), {"# Quarterly report\n", folder_.path() / "report.md", folder_.path()}, *window_,
                       format, dependencies());
        // A dialog that never appears is recorded as a failure and null is returned, which is why
        // each test asserts on the result before using it.
        EXPECT_TRUE(waitFor([&] { return exportDialog_ != nullptr; }));
        return exportDialog_;
    }

    nlohmann::json eval(WebKitWebView* view, const std::string& body)
    {
        std::optional<PageScriptResult> result;
        callPageScript(view, body, nlohmann::json::object(), nullptr, [&](PageScriptResult answer) { result = answer; });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
        // A script that failed or never answered gives a JSON null, which paperBody turns into an
        // empty string.
        if (!result || !std::holds_alternative<nlohmann::json>(*result)) return nullptr;
        return std::get<nlohmann::json>(*result);
    }

    /// The first shown message dialog that is not `except`.
    static GtkWidget* shownAlert()
    {
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
            auto* widget = GTK_WIDGET(g_list_model_get_item(toplevels, i));
            // The list model hands out a new reference for each item. GTK itself keeps a toplevel
            // alive until it is destroyed, so the returned pointer is borrowed and holds good only
            // until then.
            g_object_unref(widget);
            if (GTK_IS_MESSAGE_DIALOG(widget) && gtk_widget_get_visible(widget)) return widget;
        }
        return nullptr;
    }

    // Destroying a window takes it off GTK's list of toplevels, so each search finds the next
    // alert and the loop ends when none is left.
    static void dismissAlerts()
    {
        while (GtkWidget* alert = shownAlert()) gtk_window_destroy(GTK_WINDOW(alert));
    }

    // One web view per suite, since it is costly to start. It is inherited by PrintDialogTest,
    // whose suite builds its own after this one has reset it.
    static inline std::unique_ptr<WebKitTestHost> host_;
    // Members are destroyed from last to first, so the fixture lets go of the dialogs below before
    // the chooser, the defaults and this loop that they were given.
    concurrency::ManualMainLoop loop_;
    Gtk::Window* window_ = nullptr;
    std::shared_ptr<platform::UserDefaults> defaults_;
    RecordingChooser chooser_;
    test::TempDir folder_;
    std::shared_ptr<ExportDialog> exportDialog_;
    std::shared_ptr<PrintDialog> printDialog_;
};

TEST_F(ExportDialogsTest, SaveAsksForTheSelectedFormatOnceAndWritesIt)
{
    auto dialog = openExport(std::nullopt);
    ASSERT_TRUE(dialog);
    // Nothing was asked for and nothing is stored in the new defaults, so this is the built-in
    // choice.
    EXPECT_EQ(dialog->selectedFormat(), DocumentExportFormat::pdf);
    EXPECT_TRUE(dialog->saveButton().get_sensitive());
    ASSERT_TRUE(waitFor([&] { return drawn(GTK_WIDGET(dialog->window().gobj())); }));
    EXPECT_TRUE(test::saveWindowPicture(GTK_WIDGET(dialog->window().gobj()), "export-dialog.png"));

    // Two quick clicks open one chooser, for PDF beside the source file.
    g_signal_emit_by_name(dialog->saveButton().gobj(), "clicked");
    // Emitting the signal directly reaches the handlers even when the button is insensitive, so
    // the dialog itself has to ignore the second click; greying out Save would not be enough.
    g_signal_emit_by_name(dialog->saveButton().gobj(), "clicked");
    ASSERT_EQ(chooser_.requests.size(), 1u);
    EXPECT_EQ(chooser_.requests[0].mimeType, "application/pdf");
    EXPECT_EQ(chooser_.requests[0].proposedName, "report.pdf");
    EXPECT_EQ(chooser_.requests[0].folder, folder_.path());
    EXPECT_FALSE(dialog->saveButton().get_sensitive());

    // Cancelling the chooser gives Save back.
    chooser_.answer(std::nullopt);
    EXPECT_TRUE(dialog->saveButton().get_sensitive());
    EXPECT_FALSE(dialog->hasEnded());

    // Picking PNG in the drop-down retargets Save and is remembered.
    dialog->formatPicker().set_selected(2);
    // Positions in the drop-down count from 0, so 2 is the third entry. Reordering the formats
    // breaks this line.
    EXPECT_EQ(dialog->selectedFormat(), DocumentExportFormat::png);
    EXPECT_EQ(storedExportFormat(defaults_.get()), DocumentExportFormat::png);
    g_signal_emit_by_name(dialog->saveButton().gobj(), "clicked");
    ASSERT_EQ(chooser_.requests.size(), 2u);
    EXPECT_EQ(chooser_.requests[1].mimeType, "image/png");
    EXPECT_EQ(chooser_.requests[1].proposedName, "report.png");

    const auto png = folder_.path() / "report.png";
    chooser_.answer(png);
    // The page is rendered after the chooser has answered, so the file can be read only once the
    // dialog has ended.
    ASSERT_TRUE(waitFor([&] { return dialog->hasEnded(); }));
    // The eight bytes every PNG file starts with. The length is given explicitly, and a shorter or
    // missing file compares unequal.
    EXPECT_EQ(readFile(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_FALSE(dialog->window().get_visible());
}

TEST_F(ExportDialogsTest, ExportAsPDFKeepsTheRememberedFormatAndWritesTheBody)
{
    // A format other than the one opened below, so a dialog that stored its own format would be
    // caught. It is checked both after opening and after saving.
    storeExportFormat(DocumentExportFormat::html, defaults_.get());
    auto dialog = openExport(DocumentExportFormat::pdf);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->selectedFormat(), DocumentExportFormat::pdf);
    EXPECT_EQ(storedExportFormat(defaults_.get()), DocumentExportFormat::html);

    g_signal_emit_by_name(dialog->saveButton().gobj(), "clicked");
    const auto pdf = folder_.path() / "out.pdf";
    chooser_.answer(pdf);
    ASSERT_TRUE(waitFor([&] { return dialog->hasEnded(); }));
    // The final "-" makes pdftotext write to standard output. Finding the heading there shows the
    // PDF holds real text and not just a picture of the page.
    auto text = test::runProgram({"/usr/bin/pdftotext", pdf.string(), "-"}, test::environmentWithout({}));
    EXPECT_NE(text.out.find("Quarterly report"), std::string::npos) << text.out;
    EXPECT_EQ(storedExportFormat(defaults_.get()), DocumentExportFormat::html);
}

TEST_F(ExportDialogsTest, AFailedWriteIsShownOverTheDialogWhichStaysOpen)
{
    auto dialog = openExport(DocumentExportFormat::html);
    ASSERT_TRUE(dialog);
    g_signal_emit_by_name(dialog->saveButton().gobj(), "clicked");
    // The parent folder does not exist, so opening the file for writing has to fail.
    chooser_.answer(folder_.path() / "no such folder" / "report.html");
    // Checked without waiting: for HTML the write and its failure are expected to be over by the
    // time answer() returns.
    ASSERT_NE(dialog->alert(), nullptr);
    EXPECT_FALSE(dialog->hasEnded());
    EXPECT_TRUE(dialog->saveButton().get_sensitive());
    EXPECT_EQ(gtk_window_get_transient_for(dialog->alert()->gobj()), dialog->window().gobj());
    ASSERT_TRUE(waitFor([&] { return drawn(GTK_WIDGET(dialog->alert()->gobj())); }));
    EXPECT_TRUE(test::saveWindowPicture(GTK_WIDGET(dialog->alert()->gobj()), "export-dialog-write-failed.png"));

    // The next try goes through, as an e-book this time.
    dialog->selectFormat(DocumentExportFormat::epub);
    g_signal_emit_by_name(dialog->saveButton().gobj(), "clicked");
    // The failed attempt left its request in the list, so the new one is the last and not the
    // first.
    ASSERT_EQ(chooser_.requests.back().proposedName, "report.epub");
    const auto book = folder_.path() / "report.epub";
    chooser_.answer(book);
    ASSERT_TRUE(waitFor([&] { return dialog->hasEnded(); }));
    // An EPUB is a ZIP archive, and those begin with the letters PK.
    EXPECT_EQ(readFile(book).substr(0, 2), "PK");
    EXPECT_EQ(dialog->alert(), nullptr);
}

TEST_F(ExportDialogsTest, CancelEndsTheDialogAndWritesNothing)
{
    auto dialog = openExport(DocumentExportFormat::png);
    ASSERT_TRUE(dialog);
    dialog->close();
    EXPECT_TRUE(dialog->hasEnded());
    EXPECT_TRUE(chooser_.requests.empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

// Adds a stored print setup to the base fixture, so the dialog opens on GTK's file printer with A4
// paper and a real print ends up in output_.
class PrintDialogTest : public ExportDialogsTest {
protected:
    void SetUp() override
    {
        ExportDialogsTest::SetUp();
        output_ = folder_.path() / "printed.pdf";
        GtkPrintSettings* settings = gtk_print_settings_new();
        gtk_print_settings_set_printer(settings, "Print to File");
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        // GTK takes the output file as a URI, not a path. The string is allocated by GLib and
        // freed once the settings have it.
        gchar* uri = g_filename_to_uri(output_.c_str(), nullptr, nullptr);
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
        g_free(uri);
        GtkPageSetup* a4 = gtk_page_setup_new();
        GtkPaperSize* paper = gtk_paper_size_new(GTK_PAPER_NAME_A4);
        gtk_page_setup_set_paper_size(a4, paper);
        gtk_paper_size_free(paper);
        storeSharedPrintSetup(settings, a4);
        g_object_unref(settings);
        g_object_unref(a4);
    }

    std::shared_ptr<PrintDialog> openPrint()
    {
        printDialog_.reset();
        printDocument(host_->view(), folder_.path(), *window_, dependencies());
        EXPECT_TRUE(waitFor([&] { return printDialog_ != nullptr; }));
        // GTK finds its printers only after the dialog is up. An OK sent before one is selected
        // would have nothing to print to.
        if (printDialog_)
            EXPECT_TRUE(waitFor([&] { return gtk_print_unix_dialog_get_selected_printer(printDialog_->dialog()); }));
        return printDialog_;
    }

    std::string paperBody(PrintDialog& dialog, const std::string& property)
    {
        // Reads the style from the page laid out for paper, not from the preview on screen. The
        // property is pasted into the script, so it needs its JavaScript name, such as fontSize.
        WebKitWebView* view = dialog.session().pageView(DocumentExportSession::Format::paper);
        if (!view) return "";
        auto value = eval(view, "return document.body.style." + property + ";");
        return value.is_string() ? value.get<std::string>() : "";
    }

    std::filesystem::path output_;
};

TEST_F(PrintDialogTest, LaysThePaperOutAtTheStoredSizeAgainAtANewScaleThenPrints)
{
    storePrintBodyPointSize(40, defaults_.get());
    auto dialog = openPrint();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->pointSize(), 40);
    // Read once, without waiting: the layout at the stored size has to be finished before the
    // dialog is shown.
    EXPECT_EQ(paperBody(*dialog, "fontSize"), "40pt");
    ASSERT_TRUE(waitFor([&] { return drawn(GTK_WIDGET(dialog->dialog())); }));
    EXPECT_TRUE(test::saveWindowPicture(GTK_WIDGET(dialog->dialog()), "print-dialog.png"));
    if (GtkNotebook* pages = findNotebook(GTK_WIDGET(dialog->dialog()))) {
        for (int i = 0; i < gtk_notebook_get_n_pages(pages); ++i) {
            GtkWidget* tab = gtk_notebook_get_tab_label(pages, gtk_notebook_get_nth_page(pages, i));
            // Brings the application's own tab to the front for the second picture. Nothing else
            // in the test depends on it.
            if (tab && GTK_IS_LABEL(tab) && g_strcmp0(gtk_label_get_text(GTK_LABEL(tab)), "Sorvane") == 0)
                gtk_notebook_set_current_page(pages, i);
        }
        host_->pump(100);
        ASSERT_TRUE(waitFor([&] { return drawn(GTK_WIDGET(dialog->dialog())); }));
        EXPECT_TRUE(test::saveWindowPicture(GTK_WIDGET(dialog->dialog()), "print-dialog-size-tab.png"));
    }

    const int before = dialog->layoutRequests();
    dialog->setScalePercent(150);
    // The request is counted at once and exactly one is allowed, while the page changes later.
    // That is why the zoom is waited for: 150 percent becomes "1.5".
    EXPECT_EQ(dialog->layoutRequests(), before + 1);
    ASSERT_TRUE(waitFor([&] { return paperBody(*dialog, "zoom") == "1.5"; }));
    dialog->setPointSize(14);
    ASSERT_TRUE(waitFor([&] { return paperBody(*dialog, "fontSize") == "14pt"; }));
    EXPECT_EQ(storedPrintBodyPointSize(defaults_.get()), 14);

    // Stands in for pressing Print, without having to find the button.
    gtk_dialog_response(GTK_DIALOG(dialog->dialog()), GTK_RESPONSE_OK);
    ASSERT_TRUE(waitFor([&] { return dialog->hasEnded(); }));
    EXPECT_EQ(shownAlert(), nullptr);
    ASSERT_TRUE(std::filesystem::exists(output_));
    auto info = test::runProgram({"/usr/bin/pdfinfo", output_.string()}, test::environmentWithout({}));
    // pdfinfo names the paper after the page size when it knows it, so "(A4)" shows that the
    // stored page setup reached the printed file.
    EXPECT_NE(info.out.find("(A4)"), std::string::npos) << info.out;
    auto text = test::runProgram({"/usr/bin/pdftotext", output_.string(), "-"}, test::environmentWithout({}));
    EXPECT_NE(text.out.find("Quarterly report"), std::string::npos) << text.out;
    EXPECT_TRUE(dialog->session().isClosed());
}

TEST_F(PrintDialogTest, APaperWithoutPrintableWidthCancelsThePrint)
{
    auto dialog = openPrint();
    ASSERT_TRUE(dialog);
    GtkPageSetup* narrow = gtk_page_setup_new();
    // 100 by 400 points, where A4 is about 595 by 842. Set on the open dialog, it takes the place
    // of the A4 from the stored setup.
    GtkPaperSize* paper = gtk_paper_size_new_custom("narrow", "Narrow", 100, 400, GTK_UNIT_POINTS);
    gtk_page_setup_set_paper_size(narrow, paper);
    gtk_paper_size_free(paper);
    gtk_print_unix_dialog_set_page_setup(dialog->dialog(), narrow);
    g_object_unref(narrow);
    // The first alternative of the result is a usable layout, so any other index means the paper
    // was refused.
    EXPECT_FALSE(dialog->currentLayout().checked().index() == 0);

    gtk_dialog_response(GTK_DIALOG(dialog->dialog()), GTK_RESPONSE_OK);
    ASSERT_TRUE(waitFor([&] { return dialog->hasEnded(); }));
    GtkWidget* alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    // The alert hangs on the document's window, because the print dialog has already ended by
    // then.
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(alert)), window_->gobj());
    gchar* message = nullptr;
    // Reading a string property gives a copy that the caller has to free.
    g_object_get(alert, "text", &message, nullptr);
    EXPECT_STREQ(message, "The selected paper has no printable area.");
    g_free(message);
    dismissAlerts();
    EXPECT_FALSE(std::filesystem::exists(output_));
}

// WebKit reports a page with nothing to print as failed and then finishes
// the print twice; the dialog ends once, showing the failure.
TEST_F(PrintDialogTest, APageWithNothingToPrintEndsOnceWithTheFailure)
{
    // Replaces the page loaded in SetUp. With no height, no overflow and an empty article there is
    // nothing to put on paper.
    ASSERT_TRUE(host_->loadHTML("<!DOCTYPE html><html><head><style>html, body { height: 0; margin: 0; overflow: hidden }"
                                "</style></head><body><article class=\"markdown-body\"></article></body></html>"));
    auto dialog = openPrint();
    ASSERT_TRUE(dialog);
    gtk_dialog_response(GTK_DIALOG(dialog->dialog()), GTK_RESPONSE_OK);
    ASSERT_TRUE(waitFor([&] { return dialog->hasEnded() && shownAlert(); }));
    // Room for a second end to show.
    host_->drainMainContext();
    ASSERT_TRUE(host_->waitForFrames());
    dismissAlerts();
    EXPECT_FALSE(std::filesystem::exists(output_));
}

}  // namespace
}  // namespace sorvane::exporting
