/*
 * Drives DocumentExportSession with a real web view: a fixed preview is loaded, makeSession takes
 * a session from it, and the tests ask for export pages or written files. Answers come through
 * callbacks, so the helpers wait while turning both the web view's main context and the
 * ManualMainLoop handed to the session, whose clock the time limit test moves by hand. Tests that
 * change the preview do so before makeSession, since the session's HTML comes from the page as it
 * then stands. Written files are examined with command line programs or gdk-pixbuf.
 */
#include "export/ui/DocumentExportSession.h"

#include "WebKitTestHost.h"
#include "export/ui/PageScriptCall.h"
#include "platform/concurrency/ManualMainLoop.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <optional>
#include <string>

namespace sorvane::exporting {
namespace {

using Format = DocumentExportSession::Format;
using test::WebKitTestHost;

// Holds what an export has to change or drop: a dark scheme, checkboxes whose state will differ
// from their markup, a toolbar with a wrapper around the table, and a script.
constexpr const char* kPreview = R"(<!DOCTYPE html><html data-xqv-color-scheme="dark"><head>
<style>body { margin: 0 } :root[data-xqv-color-scheme="dark"] body { background: #111; color: #eee }</style>
</head><body><article class="markdown-body">
<h1>Snapshot</h1>
<ul><li><input type="checkbox" id="one"> one</li><li><input type="checkbox" id="two" checked> two</li></ul>
<div class="md-table-wrap"><div class="md-table-actions"><button>Copy</button></div>
<table><tr><td>cell</td></tr></table></div>
<script>window.previewOnly = 1;</script>
</article></body></html>)";

// A loopback server that accepts connections and never answers: a picture
// from it keeps a page loading for as long as the page waits.
class StalledServer {
public:
    StalledServer()
    {
        // Nothing calls accept: the kernel completes connections to a listening socket by itself,
        // so the client connects and then waits for a reply. SOCK_CLOEXEC keeps the socket out of
        // programs started by exec.
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroed, so the port is 0 and bind lets the kernel pick a free one; getsockname reads
        // back which it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(socket_, 16);
        socklen_t length = sizeof address;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~StalledServer() { ::close(socket_); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    int socket_ = -1;
    int port_ = 0;
};

class DocumentExportSessionTest : public testing::Test {
protected:
    // The width of 700 returns in the tests: the PNG page takes it over, and the picture is twice
    // that, 1400 pixels.
    static void SetUpTestSuite() { host_ = std::make_unique<WebKitTestHost>(WebKitTestHost::Options{.width = 700}); }
    static void TearDownTestSuite() { host_.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(host_->loadHTML(kPreview));
        // Setting checked from a script changes the property and not the attribute, so both boxes
        // now contradict their markup. A copy of the markup alone would show them the wrong way
        // round.
        host_->eval("document.getElementById('one').checked = true; document.getElementById('two').checked = false");
        // Differs from 1 so that a page that takes over the preview's zoom can be told from one
        // that does not.
        webkit_web_view_set_zoom_level(host_->view(), 1.25);
    }
    // The view is shared by the suite, so the zoom has to be put back for whatever runs next.
    void TearDown() override { webkit_web_view_set_zoom_level(host_->view(), 1); }

    // The session's work is split between two loops. waitUntil handles the web view's events, and
    // running loop_ inside the condition lets tasks posted there proceed; without it an answer
    // that depends on such a task would not arrive.
    bool waitFor(const std::function<bool()>& done)
    {
        return host_->waitUntil(
            [&] {
                loop_.runUntilIdle();
                return done();
            },
            30000);
    }

    std::shared_ptr<DocumentExportSession> makeSession()
    {
        // The optional tells "no answer yet" from the two kinds of answer in the variant.
        std::optional<std::variant<std::shared_ptr<DocumentExportSession>, ExportError>> made;
        DocumentExportSession::make(host_->view(), {&loop_, {}, nullptr}, [&](auto result) { made = result; });
        EXPECT_TRUE(waitFor([&] { return made.has_value(); }));
        // Covers both a timeout and an error answer. Callers stop on the null pointer with
        // ASSERT_TRUE, which this function cannot use because it returns a value.
        if (!made || !std::holds_alternative<std::shared_ptr<DocumentExportSession>>(*made)) {
            ADD_FAILURE() << "no session";
            return nullptr;
        }
        return std::get<std::shared_ptr<DocumentExportSession>>(*made);
    }

    std::variant<WebKitWebView*, ExportError> page(DocumentExportSession& session, Format format)
    {
        std::optional<std::variant<WebKitWebView*, ExportError>> result;
        session.page(format, [&](auto answer) { result = answer; });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
        // A timeout becomes an ordinary error, so callers have a variant to look at in either
        // case.
        return result.value_or(ExportError{"no answer"});
    }

    // The body is run as a function, so it has to return its value, unlike the scripts given to
    // host_->eval. A failed call gives null, the same as a script that returns null.
    nlohmann::json eval(WebKitWebView* view, const std::string& body)
    {
        std::optional<PageScriptResult> result;
        callPageScript(view, body, nlohmann::json::object(), nullptr, [&](PageScriptResult answer) { result = answer; });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
        if (!result || !std::holds_alternative<nlohmann::json>(*result)) return nullptr;
        return std::get<nlohmann::json>(*result);
    }

    // Shared by the whole suite, while loop_ below is new for each test, so tasks and timers of
    // one test do not reach the next.
    static inline std::unique_ptr<WebKitTestHost> host_;
    concurrency::ManualMainLoop loop_;
};

TEST_F(DocumentExportSessionTest, CloneKeepsTheCheckboxesAsToggledAndDropsToolbarsAndScripts)
{
    auto session = makeSession();
    ASSERT_TRUE(session);
    const std::string& html = session->html();
    // A search backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(html.rfind("<!DOCTYPE html><html", 0), 0u);
    EXPECT_EQ(html.find("md-table-actions"), std::string::npos);
    // The wrapper goes as well as the toolbar, but the table inside it has to stay, as the search
    // for <table> below checks.
    EXPECT_EQ(html.find("md-table-wrap"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("<table>"), std::string::npos);
    auto view = std::get<WebKitWebView*>(page(*session, Format::epub));
    // Read from a loaded page, not from the HTML text: true and false are the toggled states, the
    // reverse of what kPreview declares.
    EXPECT_EQ(eval(view, "return [document.getElementById('one').checked, document.getElementById('two').checked]"),
              nlohmann::json::array({true, false}));
    session->close();
}

struct PageCase {
    const char* name;
    Format format;
    // True expects the preview's width of 700, false the fixed export width of 900.
    bool previewWide;
    // True expects the preview's zoom of 1.25, false a zoom of 1.
    bool previewZoom;
    // The scheme the page has to carry, whatever the preview shows; the preview is dark in these
    // cases.
    const char* scheme;
    bool fidelityClass;
};

class ExportPages : public DocumentExportSessionTest, public testing::WithParamInterface<PageCase> {};

TEST_P(ExportPages, AreSizedAndColouredForTheirFormat)
{
    auto session = makeSession();
    ASSERT_TRUE(session);
    // Tells about the preview and not the page, so it holds for the light formats too.
    EXPECT_TRUE(session->previewIsDark());
    auto prepared = page(*session, GetParam().format);
    ASSERT_TRUE(std::holds_alternative<WebKitWebView*>(prepared)) << std::get<ExportError>(prepared).message;
    auto* view = std::get<WebKitWebView*>(prepared);
    int width = 0;
    // GTK accepts null for a dimension the caller does not want.
    gtk_widget_get_size_request(GTK_WIDGET(view), &width, nullptr);
    EXPECT_EQ(width, GetParam().previewWide ? 700 : 900);
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view), GetParam().previewZoom ? 1.25 : 1);
    EXPECT_EQ(eval(view, "return document.documentElement.getAttribute('data-xqv-color-scheme')"), GetParam().scheme);
    EXPECT_EQ(eval(view, "return document.documentElement.classList.contains('velmora-print-fidelity')"),
              GetParam().fidelityClass);
    // Laid out in a window that is shown, so the page has its real width.
    EXPECT_GT(eval(view, "return document.documentElement.clientWidth").get<double>(), 0);
    session->close();
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportPages,
                         testing::Values(PageCase{"pdf", Format::pdf, false, false, "dark", true},
                                         PageCase{"png", Format::png, true, true, "dark", true},
                                         PageCase{"paper", Format::paper, false, false, "light", false},
                                         PageCase{"epub", Format::epub, false, false, "light", false}),
                         [](const testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

TEST_F(DocumentExportSessionTest, DocumentWithoutDiagramsNeverLoadsTheDiagramLibrary)
{
    auto session = makeSession();
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->mermaidSources().empty());
    // The two formats for which the next test expects diagrams to be drawn again, and so the ones
    // with a use for the library.
    for (const auto format : {Format::paper, Format::epub}) {
        auto* view = std::get<WebKitWebView*>(page(*session, format));
        // typeof gives "undefined" for a name that does not exist, where reading the name itself
        // would throw.
        EXPECT_EQ(eval(view, "return typeof window.mermaid"), "undefined");
    }
    session->close();
}

TEST_F(DocumentExportSessionTest, DiagramsOfADarkPreviewAreRedrawnLightInBookAndPaperPages)
{
    // The diagram is added as source text, not as a drawing, since the preview here runs no
    // Mermaid. The closing null gives the script a plain value as its result.
    host_->eval("document.querySelector('article').insertAdjacentHTML('beforeend',"
                " '<div class=\"mermaid-figure\"><div class=\"mermaid\">graph TD\\n  A[Start] --> B[End]</div></div>'); null");
    auto session = makeSession();
    ASSERT_TRUE(session);
    ASSERT_EQ(session->mermaidSources().size(), 1u);
    // The session keeps the diagram's text, which is what a redraw in other colours has to start
    // from.
    EXPECT_NE(session->mermaidSources()[0].find("A[Start]"), std::string::npos);
    for (const auto format : {Format::paper, Format::epub}) {
        auto* view = std::get<WebKitWebView*>(page(*session, format));
        EXPECT_EQ(eval(view, "return document.documentElement.getAttribute('data-xqv-color-scheme')"), "light");
        // One drawing for one source: none would mean the redraw did not run, two that it ran
        // twice.
        EXPECT_EQ(eval(view, "return document.querySelectorAll('.mermaid svg').length"), 1);
        // Mermaid's default (light) theme fills its nodes with this colour.
        EXPECT_EQ(eval(view, "return document.querySelector('.mermaid svg').innerHTML.toLowerCase()"
                             ".includes('#ececff')"),
                  true);
    }
    session->close();
}

TEST_F(DocumentExportSessionTest, SecondRequestWaitsForThePageInPreparation)
{
    auto session = makeSession();
    ASSERT_TRUE(session);
    std::optional<std::variant<WebKitWebView*, ExportError>> first;
    std::optional<std::variant<WebKitWebView*, ExportError>> second;
    // Both requests are made before any loop turns, so the second arrives while the first is still
    // in preparation.
    session->page(Format::png, [&](auto answer) { first = answer; });
    session->page(Format::png, [&](auto answer) { second = answer; });
    EXPECT_FALSE(second.has_value());
    ASSERT_TRUE(waitFor([&] { return first.has_value() && second.has_value(); }));
    ASSERT_TRUE(std::holds_alternative<WebKitWebView*>(*first));
    // The same pointer in both answers shows that the requests shared one preparation and did not
    // build a view each.
    EXPECT_EQ(std::get<WebKitWebView*>(*first), std::get<WebKitWebView*>(*second));
    // Asked after the page is ready, so this covers reuse of a finished page, as opposed to
    // joining one under way.
    auto third = page(*session, Format::png);
    EXPECT_EQ(std::get<WebKitWebView*>(third), std::get<WebKitWebView*>(*first));
    session->close();
}

TEST_F(DocumentExportSessionTest, PreparationOverTheLimitFailsAndIsTriedAfresh)
{
    // Declared before the session, so it is destroyed after it and the picture keeps stalling for
    // the session's whole life.
    StalledServer server;
    host_->eval("const image = document.createElement('img'); image.src = '" + server.url("/stalled.png") +
                "'; document.querySelector('article').append(image); null");
    auto session = makeSession();
    ASSERT_TRUE(session);
    std::optional<std::variant<WebKitWebView*, ExportError>> result;
    session->page(Format::pdf, [&](auto answer) { result = answer; });
    // Lets the load start and runs the tasks already due, without moving the clock. The page must
    // still be waiting for its picture.
    host_->drainMainContext();
    loop_.runUntilIdle();
    EXPECT_FALSE(result.has_value());
    // 29 seconds must not be enough and one more must be, which puts the limit at 30 seconds of
    // the manual clock. No real time has to pass for it.
    loop_.advance(std::chrono::seconds(29));
    EXPECT_FALSE(result.has_value());
    loop_.advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_TRUE(std::holds_alternative<ExportError>(*result));
    EXPECT_EQ(std::get<ExportError>(*result).message, "The document could not be prepared for export.");
    // Running out of time is reported as a failure; the cancelled flag is kept for a session that
    // was closed.
    EXPECT_FALSE(std::get<ExportError>(*result).cancelled);

    // A remembered failure would be answered at once. That the retry stays open shows that a new
    // preparation has begun.
    std::optional<std::variant<WebKitWebView*, ExportError>> retry;
    session->page(Format::pdf, [&](auto answer) { retry = answer; });
    host_->drainMainContext();
    EXPECT_FALSE(retry.has_value());
    session->close();
    // Checked without waiting, because close has to answer pending requests before it returns.
    ASSERT_TRUE(retry.has_value());
    EXPECT_TRUE(std::get<ExportError>(*retry).cancelled);
}

TEST_F(DocumentExportSessionTest, ClosingMidLoadCancelsAndRefusesLaterRequests)
{
    auto session = makeSession();
    ASSERT_TRUE(session);
    std::optional<std::variant<WebKitWebView*, ExportError>> result;
    // No loop turns between the request and close, so the page is still being prepared when the
    // session ends.
    session->page(Format::epub, [&](auto answer) { result = answer; });
    session->close();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(std::get<ExportError>(*result).cancelled);
    // A closed session still answers, with the same cancelled error, so callers are not left
    // waiting.
    auto later = page(*session, Format::pdf);
    EXPECT_TRUE(std::get<ExportError>(later).cancelled);
    // Gives leftover events of the interrupted load a chance to run on the closed session. The
    // second close then checks that closing twice is allowed.
    host_->drainMainContext();
    session->close();
}

// Runs a shell command and returns its standard output. fgets data is appended up to the first NUL
// byte, so this suits text; the tests send binary output to a file with a redirection in the
// command.
std::string output(const std::string& command)
{
    std::string text;
    // If popen fails, the pointer is null: the loop is skipped, pclose is not called, and the
    // result is empty.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::array<char, 4096> buffer{};
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get())) text += buffer.data();
    return text;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, so
// two such files would compare equal.
std::string contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ExportWriters : public DocumentExportSessionTest {
protected:
    std::optional<ExportError> writePNG(DocumentExportSession& session, const std::filesystem::path& destination)
    {
        // A separate flag is needed because an empty error means success, so failure alone cannot
        // tell a finished write from a pending one.
        bool finished = false;
        std::optional<ExportError> failure;
        session.writePNG(destination, [&](std::optional<ExportError> error) {
            finished = true;
            failure = std::move(error);
        });
        EXPECT_TRUE(waitFor([&] { return finished; }));
        return failure;
    }
    test::TempDir folder_;
};

TEST_F(ExportWriters, CapturesOnceAtTwicePixelsAnd144DotsPerInch)
{
    auto session = makeSession();
    ASSERT_TRUE(session);
    const auto first = folder_.path() / "first.png";
    const auto failure = writePNG(*session, first);
    ASSERT_FALSE(failure) << failure->message;
    const std::string report = output("pngcheck -v '" + first.string() + "'");
    // The preview is 700 wide and is captured at two pixels for each of its units, which gives
    // 1400. The density is doubled likewise, from 72 to 144, so the picture keeps its printed
    // size.
    EXPECT_NE(report.find("1400 x "), std::string::npos) << report;
    EXPECT_NE(report.find("(144 dpi)"), std::string::npos) << report;
    EXPECT_NE(report.find("No errors detected"), std::string::npos) << report;
    // A copy stays beside the test program, which is located through /proc/self/exe, and replaces
    // the one from the run before.
    const auto artifacts = std::filesystem::canonical("/proc/self/exe").parent_path() / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    std::filesystem::copy_file(first, artifacts / "export-session-png.png",
                               std::filesystem::copy_options::overwrite_existing);

    const auto second = folder_.path() / "second.png";
    // The second write must give the same bytes while the capture count stays at 1, so it has to
    // come from the stored picture and not from a new capture.
    ASSERT_FALSE(writePNG(*session, second));
    EXPECT_EQ(contents(second), contents(first));
    EXPECT_EQ(session->pngCaptureCount(), 1);
    session->close();
}

// What the preview's find left in the page is no part of the document: the
// picture and the PDF show the text as it reads, unmarked.
TEST_F(ExportWriters, CloneLeavesOutWhatFindMarkedInThePreview)
{
    // One mark splits a word and the other covers a whole one. Removing the marks with their text
    // would lose letters; unwrapping them has to give "Snapshot again".
    host_->eval("const h = document.querySelector('h1'); h.innerHTML = 'Snap<mark class=\"md-search-highlight "
                "md-search-highlight-current\">sh</mark>ot <mark class=\"md-search-highlight\">again</mark>';"
                "const burst = document.createElement('div'); burst.className = 'md-search-burst';"
                "document.body.appendChild(burst); true");
    auto session = makeSession();
    ASSERT_TRUE(session);
    const std::string& html = session->html();
    EXPECT_EQ(html.find("md-search-highlight"), std::string::npos) << html;
    // The burst element sits outside the article, directly in the body, so cleaning the article
    // alone would leave it in.
    EXPECT_EQ(html.find("md-search-burst"), std::string::npos) << html;
    EXPECT_NE(html.find("<h1>Snapshot again</h1>"), std::string::npos) << html;
    const auto picture = folder_.path() / "found.png";
    const auto failure = writePNG(*session, picture);
    ASSERT_FALSE(failure) << failure->message;
    const auto artifacts = std::filesystem::canonical("/proc/self/exe").parent_path() / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    std::filesystem::copy_file(picture, artifacts / "export-session-png-after-find.png",
                               std::filesystem::copy_options::overwrite_existing);
    session->close();
}

TEST_F(ExportWriters, PictureOverThePixelLimitFailsAndKeepsNothing)
{
    // At two pixels per unit this is at least 400000 rows of 1400 pixels, or 560 million pixels.
    host_->eval("document.querySelector('article').insertAdjacentHTML('beforeend',"
                " '<div id=\"tall\" style=\"height: 200000px\"></div>'); null");
    auto session = makeSession();
    ASSERT_TRUE(session);
    const auto destination = folder_.path() / "tall.png";
    const auto failure = writePNG(*session, destination);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "The image could not be allocated.");
    EXPECT_FALSE(std::filesystem::exists(destination));
    // The failure is not remembered: the second try captures again and fails again, which is why
    // the count below is 2. The successful case above stays at 1.
    EXPECT_TRUE(writePNG(*session, destination));
    EXPECT_EQ(session->pngCaptureCount(), 2);
    session->close();
}

// Taller than an image surface may be, yet well inside the pixel limit.
TEST_F(ExportWriters, LongPageIsCapturedToItsEnd)
{
    // The PNG page keeps the preview's zoom of 1.25, so these 14200 CSS pixels become 17750, and
    // 35500 rows at two pixels each. That is more than the 32767 rows a cairo image surface can
    // have.
    host_->eval("document.querySelector('article').insertAdjacentHTML('beforeend',"
                " '<div style=\"height: 14000px\"></div><div style=\"height: 200px; background: red\"></div>');"
                " null");
    auto session = makeSession();
    ASSERT_TRUE(session);
    const auto destination = folder_.path() / "long.png";
    const auto failure = writePNG(*session, destination);
    ASSERT_FALSE(failure) << failure->message;
    GError* error = nullptr;
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(destination.c_str(), &error);
    ASSERT_TRUE(picture) << (error ? error->message : "");
    const int height = gdk_pixbuf_get_height(picture);
    EXPECT_GT(height, 2 * 14000);
    // A point 100 rows above the bottom, in the middle of the width. The red block is 200 × 1.25 ×
    // 2 = 500 rows high and ends the page, so a picture cut short or padded at its end would show
    // another colour here. The row stride is used because rows may have padding.
    const guchar* pixel = gdk_pixbuf_get_pixels(picture) + (height - 100) * gdk_pixbuf_get_rowstride(picture) +
                          gdk_pixbuf_get_width(picture) / 2 * gdk_pixbuf_get_n_channels(picture);
    EXPECT_EQ((std::array<int, 3>{pixel[0], pixel[1], pixel[2]}), (std::array<int, 3>{255, 0, 0}));
    g_object_unref(picture);
    session->close();
}

TEST_F(ExportWriters, ClosingDuringCaptureWritesNothing)
{
    auto session = makeSession();
    ASSERT_TRUE(session);
    const auto destination = folder_.path() / "closed.png";
    // The outer optional tells whether the callback ran, the inner one whether it carried an
    // error.
    std::optional<std::optional<ExportError>> result;
    session->writePNG(destination, [&](std::optional<ExportError> error) { result = error; });
    // Called straight after the request, so the answer below has to come from close itself.
    session->close();
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value());
    EXPECT_TRUE((*result)->cancelled);
    // Lets remaining events run before the check, so a file written late would be noticed.
    host_->drainMainContext();
    EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST_F(ExportWriters, PDFOfThePdfPageHoldsTheBodyOnTheChosenPaper)
{
    auto session = makeSession();
    ASSERT_TRUE(session);
    GtkPageSetup* setup = gtk_page_setup_new();
    GtkPaperSize* paper = gtk_paper_size_new(GTK_PAPER_NAME_A4);
    gtk_page_setup_set_paper_size_and_default_margins(setup, paper);
    // The page setup keeps its own copy of the paper size, so this one can be freed at once.
    gtk_paper_size_free(paper);
    const auto destination = folder_.path() / "out.pdf";
    bool finished = false;
    std::optional<ExportError> failure;
    session->writePDF(destination, setup, [&](std::optional<ExportError> error) {
        finished = true;
        failure = std::move(error);
    });
    // The test gives up its reference while the export may still be running, so writePDF has to
    // hold on to what it needs of the setup.
    g_object_unref(setup);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    ASSERT_FALSE(failure) << failure->message;
    // pdfinfo names the paper beside the page size when the size matches a known one.
    EXPECT_NE(output("pdfinfo '" + destination.string() + "'").find("(A4)"), std::string::npos);
    const std::string text = output("pdftotext '" + destination.string() + "' -");
    EXPECT_NE(text.find("Snapshot"), std::string::npos) << text;
    EXPECT_NE(text.find("cell"), std::string::npos) << text;
    // "Copy" is the label of the toolbar button, which must not be printed.
    EXPECT_EQ(text.find("Copy"), std::string::npos) << text;
    session->close();
}

// Where the PDF lands: through a link at the destination (the link stays),
// with the permissions of the file it replaces, and under the longest name
// the folder takes.
TEST_F(ExportWriters, PDFWritesThroughALinkKeepsPermissionsAndTakesTheLongestName)
{
    auto session = makeSession();
    ASSERT_TRUE(session);
    const auto print = [&](const std::filesystem::path& destination) {
        bool finished = false;
        std::optional<ExportError> failure;
        // A null setup is allowed here; these cases do not depend on the paper.
        session->writePDF(destination, nullptr, [&](std::optional<ExportError> error) {
            finished = true;
            failure = std::move(error);
        });
        EXPECT_TRUE(waitFor([&] { return finished; }));
        return failure;
    };
    const auto real = folder_.path() / "kept.pdf";
    // The temporary stream is closed at the end of this statement, so the old content is on disk
    // before the export starts.
    std::ofstream(real) << "old";
    // Narrower than what a new file usually gets, so a replacement made with default permissions
    // would be noticed.
    std::filesystem::permissions(real, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto link = folder_.path() / "link.pdf";
    std::filesystem::create_symlink(real, link);
    auto failure = print(link);
    ASSERT_FALSE(failure) << failure->message;
    // Renaming a finished file onto the link's own path would replace the link; the export has to
    // resolve it and write to the file behind it.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(output("head -c 5 '" + real.string() + "'"), "%PDF-");
    EXPECT_EQ(std::filesystem::status(real).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // The limit depends on the file system, so it is asked for. With 255, the name is 251 letters
    // and ".pdf". A temporary file named by adding to this name would be too long to create.
    const long longest = ::pathconf(folder_.path().c_str(), _PC_NAME_MAX);
    const auto longName = folder_.path() / (std::string(static_cast<std::size_t>(longest) - 4, 'n') + ".pdf");
    failure = print(longName);
    ASSERT_FALSE(failure) << failure->message;
    EXPECT_EQ(output("head -c 5 '" + longName.string() + "'"), "%PDF-");
    session->close();
}

class PaperPage : public DocumentExportSessionTest {
protected:
    // Same pattern as page, but with a layout: the answer may be a view or an error, and a timeout
    // counts as an error.
    std::variant<WebKitWebView*, ExportError> prepare(DocumentExportSession& session, PaperLayout layout)
    {
        std::optional<std::variant<WebKitWebView*, ExportError>> result;
        session.preparePaper(layout, [&](auto answer) { result = answer; });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
        return result.value_or(ExportError{"no answer"});
    }
};

TEST_F(PaperPage, IsLaidOutForThePaperAndReusedForTheSameLayout)
{
    auto session = makeSession();
    ASSERT_TRUE(session);
    auto* view = std::get<WebKitWebView*>(prepare(*session, PaperLayout::make(612, 1, 40)));
    int width = 0;
    gtk_widget_get_size_request(GTK_WIDGET(view), &width, nullptr);
    // 672 CSS pixels are 504 points, at 96 pixels to 72 points. That is 108 less than the paper's
    // 612.
    EXPECT_EQ(width, 672);
    EXPECT_EQ(eval(view, "return [document.body.style.width, document.body.style.fontSize, document.body.style.zoom]"),
              nlohmann::json::array({"672px", "40pt", "1"}));
    // A second request for the same layout runs nothing on the page.
    eval(view, "document.body.style.fontSize = '1pt'; return null");
    EXPECT_EQ(std::get<WebKitWebView*>(prepare(*session, PaperLayout::make(612, 1, 40))), view);
    // The value set by hand is still there; applying the layout again would have put 40pt back.
    EXPECT_EQ(eval(view, "return document.body.style.fontSize"), "1pt");

    // Only the scale differs, so the same view is laid out again. The body becomes 672 / 0.5 =
    // 1344 pixels wide and is zoomed by 0.5, so it still fills 672 pixels. The font size is back
    // to 40pt, which shows that the styles were applied anew.
    EXPECT_EQ(std::get<WebKitWebView*>(prepare(*session, PaperLayout::make(612, 0.5, 40))), view);
    gtk_widget_get_size_request(GTK_WIDGET(view), &width, nullptr);
    EXPECT_EQ(width, 672);
    EXPECT_EQ(eval(view, "return [document.body.style.width, document.body.style.fontSize, document.body.style.zoom]"),
              nlohmann::json::array({"1344px", "40pt", "0.5"}));
    session->close();
}

TEST_F(PaperPage, LayoutsAskedForTogetherEndWithTheNewest)
{
    auto session = makeSession();
    ASSERT_TRUE(session);
    std::vector<std::variant<WebKitWebView*, ExportError>> results;
    // Three requests with no loop turn between them, so the later ones arrive while the first is
    // still in preparation.
    for (const double scale : {1.0, 1.5, 0.8})
        session->preparePaper(PaperLayout::make(612, scale, 12), [&](auto answer) { results.push_back(answer); });
    ASSERT_TRUE(waitFor([&] { return results.size() == 3; }));
    // Requests overtaken by a newer one are still answered with a view, not with an error.
    for (const auto& result : results) ASSERT_TRUE(std::holds_alternative<WebKitWebView*>(result));
    // Read once all three have answered: the page must have the zoom of the last request, 0.8, and
    // not that of whichever finished late.
    EXPECT_EQ(eval(std::get<WebKitWebView*>(results[2]), "return document.body.style.zoom"), "0.8");
    session->close();
}

TEST_F(PaperPage, PaperWithoutPrintableAreaFails)
{
    auto session = makeSession();
    ASSERT_TRUE(session);
    // Taking off the 108 points that the 612 wide paper loses leaves less than nothing of 100.
    const auto result = prepare(*session, PaperLayout::make(100, 1, 12));
    ASSERT_TRUE(std::holds_alternative<ExportError>(result));
    EXPECT_EQ(std::get<ExportError>(result).message, "The selected paper has no printable area.");
    session->close();
}

// A 2 × 2 picture of each kind, as the preview shows pictures it loaded.
constexpr const char* kJPEG =
    "data:image/jpeg;base64,/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/yQALCAACAAIBAREA/8wABgAQEAX/2gAIAQEAAD8A0s8g/9k=";

class EPUBExport : public ExportWriters {
protected:
    std::optional<ExportError> writeEPUB(DocumentExportSession& session, const std::filesystem::path& destination,
                                         const std::string& markdown)
    {
        bool finished = false;
        std::optional<ExportError> failure;
        session.writeEPUB(destination, markdown, "Fallback", [&](std::optional<ExportError> error) {
            finished = true;
            failure = std::move(error);
        });
        EXPECT_TRUE(waitFor([&] { return finished; }));
        return failure;
    }
};

// The second picture cannot be captured: the files are numbered 1 and 2 for
// the other two, and the failed one keeps its description.
TEST_F(EPUBExport, BookPassesEpubcheckWithItsPictures)
{
    // Three kinds of picture: a JPEG that should stay a .jpg, one whose source cannot load, and a
    // drawing that has no file and becomes a .png.
    host_->eval(std::string("document.querySelector('article').insertAdjacentHTML('beforeend',"
                            " '<p><img alt=\"photo\" style=\"width: 120px; height: 60px\" src=\"") +
                kJPEG +
                "\"></p><p><img alt=\"broken\" src=\"missing.png\"></p><p><svg width=\"80\" height=\"40\" "
                "aria-label=\"drawn\"><rect width=\"80\" height=\"40\" fill=\"red\"/></svg></p>'); null");
    auto session = makeSession();
    ASSERT_TRUE(session);
    const auto destination = folder_.path() / "book.epub";
    const auto failure = writeEPUB(*session, destination, "---\ntitle: Front title\n---\n# Snapshot\n");
    ASSERT_FALSE(failure) << failure->message;
    // Started from an argument list and not through the shell, so the path needs no quoting; the
    // status tells whether the book is valid.
    const auto check = test::runProgram({"/usr/bin/java", "-jar", "/usr/share/java/epubcheck.jar", destination.string()},
                                      test::environmentWithout({}));
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    const std::string listing = output("unzip -l '" + destination.string() + "'");
    EXPECT_NE(listing.find("images/image-1.jpg"), std::string::npos) << listing;
    EXPECT_NE(listing.find("images/image-2.png"), std::string::npos) << listing;
    // The drawing is cut from its own place on the page: red all over.
    const auto drawing = folder_.path() / "drawing.png";
    // The picture goes to a file by redirection because output would cut it at a NUL byte. The
    // leading * in the pattern matches the folder in front of images.
    output("unzip -p '" + destination.string() + "' '*images/image-2.png' > '" + drawing.string() + "'");
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(drawing.c_str(), nullptr);
    ASSERT_TRUE(picture);
    // Points near two opposite corners and in the centre. A cut that is shifted or too large would
    // take in the page around the drawing at one of the outer points.
    for (const auto& [x, y] : {std::pair{0.1, 0.1}, std::pair{0.5, 0.5}, std::pair{0.9, 0.9}}) {
        const guchar* pixel = gdk_pixbuf_get_pixels(picture) +
                              static_cast<int>(y * gdk_pixbuf_get_height(picture)) * gdk_pixbuf_get_rowstride(picture) +
                              static_cast<int>(x * gdk_pixbuf_get_width(picture)) * gdk_pixbuf_get_n_channels(picture);
        EXPECT_EQ((std::array<int, 3>{pixel[0], pixel[1], pixel[2]}), (std::array<int, 3>{255, 0, 0})) << x << ", " << y;
    }
    g_object_unref(picture);
    const std::string section = output("unzip -p '" + destination.string() + "' '*section-001.xhtml'");
    EXPECT_NE(section.find("broken"), std::string::npos) << section;
    // U+2611 is a checked box as a character: the book shows the state of the ticked checkbox as
    // text.
    EXPECT_NE(section.find("\u2611"), std::string::npos) << section;
    const std::string opf = output("unzip -p '" + destination.string() + "' '*.opf'");
    // The title comes from the front matter of the Markdown argument and not from the "Fallback"
    // passed beside it.
    EXPECT_NE(opf.find("Front title"), std::string::npos) << opf;
    // Once the book is written, the session no longer offers the page it was made from.
    EXPECT_EQ(session->pageView(DocumentExportSession::Format::epub), nullptr);
    session->close();
}

// READMEs mark places with <a name="..."> and link to them from elsewhere.
TEST_F(EPUBExport, LinksToNamedAnchorsReachThemAndPassEpubcheck)
{
    // Each top heading starts a section: "Snapshot" from kPreview is 1, "Contents" 2 and "Later"
    // 3, so both links cross from section 2 to section 3. One anchor has only a name, the other a
    // name and a different id.
    host_->eval("document.querySelector('article').insertAdjacentHTML('beforeend',"
                " '<h1>Contents</h1><p><a href=\"#install\">Install</a> <a href=\"#usage\">Usage</a></p>"
                "<h1>Later</h1><p><a name=\"install\"></a>Install it.</p><p><a name=\"usage\" id=\"use\">Use it."
                "</a></p>'); null");
    auto session = makeSession();
    ASSERT_TRUE(session);
    const auto destination = folder_.path() / "named.epub";
    const auto failure = writeEPUB(*session, destination, "");
    ASSERT_FALSE(failure) << failure->message;
    const auto check = test::runProgram({"/usr/bin/java", "-jar", "/usr/share/java/epubcheck.jar", destination.string()},
                                      test::environmentWithout({}));
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    const std::string contents = output("unzip -p '" + destination.string() + "' '*section-002.xhtml'");
    EXPECT_NE(contents.find("href=\"section-003.xhtml#install\""), std::string::npos) << contents;
    // The element already has the id "use" and can carry only one, so the link to #usage must be
    // rewritten to that id.
    EXPECT_NE(contents.find("href=\"section-003.xhtml#use\""), std::string::npos) << contents;
    const std::string later = output("unzip -p '" + destination.string() + "' '*section-003.xhtml'");
    // An anchor with a name and no id gets the name as its id, which the link to #install then
    // reaches.
    EXPECT_NE(later.find("id=\"install\""), std::string::npos) << later;
    session->close();
}

TEST_F(EPUBExport, ATallDiagramIsCappedAt8192Pixels)
{
    // At two pixels per unit this drawing would be 12000 pixels high, well over the cap.
    host_->eval("document.querySelector('article').insertAdjacentHTML('beforeend',"
                " '<p><svg width=\"80\" height=\"6000\" aria-label=\"tall\"><rect width=\"80\" height=\"6000\""
                " fill=\"blue\"/></svg></p>'); null");
    auto session = makeSession();
    ASSERT_TRUE(session);
    const auto destination = folder_.path() / "tall-diagram.epub";
    const auto failure = writeEPUB(*session, destination, "");
    ASSERT_FALSE(failure) << failure->message;
    const auto picture = folder_.path() / "tall.png";
    output("unzip -p '" + destination.string() + "' '*images/image-1.png' > '" + picture.string() + "'");
    int width = 0;
    int height = 0;
    // Reads the dimensions without decoding the picture, and gives null if the file is not a
    // picture it knows.
    ASSERT_TRUE(gdk_pixbuf_get_file_info(picture.c_str(), &width, &height));
    EXPECT_LE(height, 8192);
    // The lower bound makes sure the drawing was scaled down to about the cap and not far below
    // it.
    EXPECT_GT(height, 4096);
    session->close();
}

TEST_F(EPUBExport, PageTooLargeToCaptureKeepsThePictureDescriptions)
{
    // The same height that makes the PNG export fail. Here only the pictures are lost: the book is
    // still written, with the descriptions in their place.
    host_->eval(std::string("document.querySelector('article').insertAdjacentHTML('beforeend',"
                            " '<p><img alt=\"photo text\" style=\"width: 120px; height: 60px\" src=\"") +
                kJPEG + "\"></p><div style=\"height: 200000px\"></div>'); null");
    auto session = makeSession();
    ASSERT_TRUE(session);
    const auto destination = folder_.path() / "tall.epub";
    const auto failure = writeEPUB(*session, destination, "");
    ASSERT_FALSE(failure) << failure->message;
    const std::string listing = output("unzip -l '" + destination.string() + "'");
    EXPECT_EQ(listing.find("images/"), std::string::npos) << listing;
    const std::string section = output("unzip -p '" + destination.string() + "' '*section-001.xhtml'");
    EXPECT_NE(section.find("photo text"), std::string::npos) << section;
    session->close();
}

// Taller than an image surface may be, yet well inside the pixel limit.
TEST_F(EPUBExport, PicturesOfALongPageAreStored)
{
    // The EPUB page has a zoom of 1, so the height needs to be larger than in the PNG test: 17000
    // × 2 = 34000 rows, again past the 32767 of an image surface.
    host_->eval(std::string("document.querySelector('article').insertAdjacentHTML('beforeend',"
                            " '<p><img alt=\"photo text\" style=\"width: 120px; height: 60px\" src=\"") +
                kJPEG + "\"></p><div style=\"height: 17000px\"></div>'); null");
    auto session = makeSession();
    ASSERT_TRUE(session);
    const auto destination = folder_.path() / "long.epub";
    const auto failure = writeEPUB(*session, destination, "");
    ASSERT_FALSE(failure) << failure->message;
    const std::string listing = output("unzip -l '" + destination.string() + "'");
    EXPECT_NE(listing.find("images/image-1.jpg"), std::string::npos) << listing;
    session->close();
}

TEST_F(EPUBExport, ClosingDuringTheExportWritesNothing)
{
    auto session = makeSession();
    ASSERT_TRUE(session);
    const auto destination = folder_.path() / "closed.epub";
    std::optional<std::optional<ExportError>> result;
    session->writeEPUB(destination, "", "Fallback", [&](std::optional<ExportError> error) { result = error; });
    // Lets the export get under way first, so close interrupts running work and not just a queued
    // request.
    host_->drainMainContext();
    session->close();
    // Unlike the PNG case, this one waits, so the cancelled answer may also arrive after close has
    // returned.
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value());
    EXPECT_TRUE((*result)->cancelled);
    // Runs whatever the export left behind, so that a late write would show up in the check below.
    host_->drainMainContext();
    EXPECT_FALSE(std::filesystem::exists(destination));
}

}  // namespace
}  // namespace sorvane::exporting
