/*
 * Prints small HTML pages from a live WebKit view to PDF and examines the files with pdfinfo,
 * pdftotext and grep. The fixture keeps one loaded page for a whole suite, while each test gets
 * its own temporary folder. Printing reports through a callback; the fixture's print helper runs
 * the main loop until that callback has come and hands back its error, where an empty optional
 * means success. Several tests also count the folder's entries, which shows whether a helper file
 * was left behind.
 */
#include "export/ui/PDFPrinting.h"

#include "WebKitTestHost.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::exporting {
namespace {

// Captures standard output only. A command that cannot run yields little or no text, so the
// failure shows up in the caller's check of that text.
std::string output(const std::string& command)
{
    std::string text;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::array<char, 4096> buffer{};
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get())) text += buffer.data();
    return text;
}

// The single quotes keep blanks and shell characters literal, so the path itself must not contain
// a single quote.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

class PDFPrintingTest : public testing::Test {
protected:
    // Runs once per suite, so the plain tests and the derived paper tests each build a host and
    // fill the same static pointer in turn.
    static void SetUpTestSuite()
    {
        host_ = std::make_unique<test::WebKitTestHost>();
        ASSERT_TRUE(host_->loadHTML("<!DOCTYPE html><html><body><article class=\"markdown-body\">"
                                    "<h1>Printed heading</h1><p>Body text of the export.</p></article></body></html>"));
    }
    // Destroys the view when the suite ends rather than with the other statics at program exit.
    static void TearDownTestSuite() { host_.reset(); }

    // Turns the asynchronous print into a blocking call. The callback writes to locals by
    // reference, which works because the wait below keeps this frame alive until it has run. After
    // a timeout the result is empty, as for a success, and the failed expectation tells the two
    // apart.
    std::optional<ExportError> print(GtkPageSetup* setup, const std::filesystem::path& destination)
    {
        bool finished = false;
        std::optional<ExportError> failure;
        printToPDF(host_->view(), setup, destination, [&](std::optional<ExportError> error) {
            finished = true;
            failure = std::move(error);
        });
        // An ASSERT would not compile here, since it returns without a value from a function that
        // has one.
        EXPECT_TRUE(host_->waitUntil([&] { return finished; }, 60000));
        return failure;
    }

    static inline std::unique_ptr<test::WebKitTestHost> host_;
    test::TempDir folder_;
};

// The name becomes the test's suffix, the paper is GTK's own name for it, and the page size is a
// piece of the text pdfinfo must print.
struct PaperCase {
    const char* name;
    const char* paper;
    const char* pageSize;
};

class PDFPapers : public PDFPrintingTest, public testing::WithParamInterface<PaperCase> {};

TEST_P(PDFPapers, PrintsTheBodyOnTheChosenPaper)
{
    GtkPageSetup* setup = gtk_page_setup_new();
    GtkPaperSize* paper = gtk_paper_size_new(GetParam().paper);
    gtk_page_setup_set_paper_size_and_default_margins(setup, paper);
    // The page setup holds its own copy of the paper size, so this one can be freed before
    // printing.
    gtk_paper_size_free(paper);
    const auto destination = folder_.path() / "out.pdf";
    const auto failure = print(setup, destination);
    g_object_unref(setup);
    ASSERT_FALSE(failure) << failure->message;
    EXPECT_NE(output("pdfinfo " + quoted(destination)).find(GetParam().pageSize), std::string::npos)
        << output("pdfinfo " + quoted(destination));
    const std::string text = output("pdftotext " + quoted(destination) + " -");
    EXPECT_NE(text.find("Printed heading"), std::string::npos) << text;
    EXPECT_NE(text.find("Body text of the export."), std::string::npos) << text;
    // The iterator lists hidden files too, so a count of one means that the PDF is there and no
    // temporary file is.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 1);
}

// Letter is exactly 8.5 x 72 = 612 by 11 x 72 = 792 points. A4 is no whole number of points, so
// its row matches the label alone and does not depend on rounding.
INSTANTIATE_TEST_SUITE_P(Cases, PDFPapers,
                         testing::Values(PaperCase{"a4", GTK_PAPER_NAME_A4, "pts (A4)"},
                                         PaperCase{"letter", GTK_PAPER_NAME_LETTER, "612 x 792 pts (letter)"}),
                         [](const testing::TestParamInfo<PaperCase>& info) { return std::string(info.param.name); });

TEST_F(PDFPrintingTest, FailedWriteIsReportedAndLeavesNothingBehind)
{
    // The parent folder does not exist, so there is nowhere to put the file.
    const auto missing = folder_.path() / "missing" / "out.pdf";
    EXPECT_TRUE(print(nullptr, missing));
    EXPECT_FALSE(std::filesystem::exists(missing));

    // A folder in the file's place refuses the final rename, for any user.
    const auto occupied = folder_.path() / "occupied.pdf";
    std::filesystem::create_directory(occupied);
    std::ofstream(occupied / "inside") << "kept";
    EXPECT_TRUE(print(nullptr, occupied));
    EXPECT_TRUE(std::filesystem::is_regular_file(occupied / "inside"));
    // The single entry is the occupied folder itself; a leftover temporary file or a newly created
    // "missing" folder would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 1);
}

// WebKit reports a page with nothing to print as failed and then finishes
// the operation twice; the export ends once, with the failure.
TEST(PDFPrintingOfNothing, EndsOnceWithTheFailureAndLeavesNothingBehind)
{
    // Uses its own host, because loading this page into the shared one would replace the text
    // other tests search for.
    test::WebKitTestHost host;
    ASSERT_TRUE(host.loadHTML("<!DOCTYPE html><html><head><style>html, body { height: 0; margin: 0; overflow: hidden }"
                              "</style></head><body></body></html>"));
    test::TempDir folder;
    // A counter rather than a flag, so that a second call after the wait has ended still shows.
    int calls = 0;
    std::optional<ExportError> failure;
    printToPDF(host.view(), nullptr, folder.path() / "empty.pdf", [&](std::optional<ExportError> error) {
        ++calls;
        failure = std::move(error);
    });
    ASSERT_TRUE(host.waitUntil([&] { return calls > 0; }, 60000));
    // Room for a second call to show.
    host.drainMainContext();
    ASSERT_TRUE(host.waitForFrames());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(failure);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 0);
}

TEST_F(PDFPrintingTest, ExistingFileIsReplacedWhole)
{
    const auto destination = folder_.path() / "out.pdf";
    // One mebibyte of filler: writing a shorter PDF over it in place would leave a tail of x
    // characters behind.
    std::ofstream(destination) << std::string(1 << 20, 'x');
    ASSERT_FALSE(print(nullptr, destination));
    std::ifstream in(destination);
    std::string first;
    std::getline(in, first);
    // Searching backwards from position 0 can match at the very start only, so this is a prefix
    // test.
    EXPECT_EQ(first.rfind("%PDF-", 0), 0u);
    EXPECT_NE(output("pdftotext " + quoted(destination) + " -").find("Printed heading"), std::string::npos);
    // With -c, grep prints a count even when nothing matches, so "0" and a newline prove that grep
    // ran and found no filler.
    EXPECT_EQ(output("grep -c xxxxxxxx " + quoted(destination)), "0\n");
}

// GTK's file printer lists what it wrote among the desktop's recent files;
// the hidden file the PDF is printed into first is nothing to reopen, also
// when the PDF could not be put in place.
TEST_F(PDFPrintingTest, TheTemporaryFileStaysOutOfRecentFiles)
{
    // GTK lists nothing for a program without a name.
    if (!g_get_prgname()) g_set_prgname("sorvane-tests");
    if (!g_get_application_name()) g_set_application_name("Sorvane tests");
    GtkRecentManager* recent = gtk_recent_manager_get_default();
    gchar* folderURI = g_filename_to_uri(folder_.path().c_str(), nullptr, nullptr);
    // The trailing slash limits matches to entries below the folder and leaves bare file names
    // once the prefix is cut off.
    const std::string prefix = std::string(folderURI) + "/";
    g_free(folderURI);
    // Copies each URI into a string before the list and its items are released.
    const auto listedFromFolder = [&] {
        std::vector<std::string> names;
        GList* items = gtk_recent_manager_get_items(recent);
        for (GList* item = items; item; item = item->next) {
            const std::string uri = gtk_recent_info_get_uri(static_cast<GtkRecentInfo*>(item->data));
            if (uri.starts_with(prefix)) names.push_back(uri.substr(prefix.size()));
        }
        g_list_free_full(items, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));
        return names;
    };
    // GTK lists the file after the print has ended, and then tells of the
    // change; this handler runs before any the printing connects later.
    struct Seen {
        decltype(listedFromFolder)& listed;
        std::vector<std::string> names;
    } seen{listedFromFolder, {}};
    // A lambda passed as a C callback cannot capture, so its state travels through the data
    // pointer. Names pile up over several signals, which keeps an entry that is removed again soon
    // after.
    const gulong handler = g_signal_connect(recent, "changed", G_CALLBACK(+[](GtkRecentManager*, gpointer data) {
                                                auto* seen = static_cast<Seen*>(data);
                                                for (auto& name : seen->listed()) seen->names.push_back(name);
                                            }),
                                            &seen);
    const auto occupied = folder_.path() / "occupied.pdf";
    std::filesystem::create_directory(occupied);
    // The first destination succeeds; the second is a folder, so the PDF cannot be moved there.
    // The result of printing is ignored for that reason.
    for (const auto& destination : {folder_.path() / "out.pdf", occupied}) {
        seen.names.clear();
        print(nullptr, destination);
        // Without first seeing an entry appear, the empty list expected below would prove nothing.
        ASSERT_TRUE(host_->waitUntil([&] { return !seen.names.empty(); }, 60000)) << destination;
        host_->drainMainContext();
        EXPECT_EQ(listedFromFolder(), std::vector<std::string>{}) << destination;
        for (const auto& name : seen.names) EXPECT_TRUE(name.starts_with(".")) << name;
    }
    g_signal_handler_disconnect(recent, handler);
}

}  // namespace
}  // namespace sorvane::exporting
