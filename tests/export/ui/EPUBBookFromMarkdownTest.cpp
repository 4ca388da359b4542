// Books exported from real preview pages of awkward Markdown, read back the
// way a reading system reads them: every XML file of the book parses, ids are
// unique within a file, every manifest item is in the archive, every link and
// picture of the content reaches a manifest item (and its fragment an id) or
// is remote, and "mimetype" comes first and stored.

#include "export/ui/DocumentExportSession.h"

#include "WebKitTestHost.h"
#include "platform/concurrency/ManualMainLoop.h"
#include "render/page/MarkdownHTMLPage.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace sorvane::exporting {
namespace {

using test::WebKitTestHost;

// Opens in binary mode so that the bytes come back unchanged, which the ZIP header check in
// bookFaults depends on. A file that can't be opened gives an empty string rather than an error,
// so callers see a missing file as missing content.
std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Turns the percent escapes of a reference into raw bytes, so that it can be compared with file
// names and ids. "no%20where" becomes "no where". A percent sign without two hex digits after it
// is copied as it stands, so "100%.png" comes back unchanged. The result need not be valid UTF-8:
// "%E0%A4" gives two bytes of an unfinished character.
std::string percentDecoded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound i + 2 < size keeps both digit reads inside the text: in "%41" the escape
        // starts at 0 and 2 < 3 holds, while "%4" is too short. The casts matter because isxdigit
        // is undefined for negative char values, which UTF-8 bytes are where char is signed.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // Skips the two digits here; the loop's own increment skips the percent sign.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Decides by scheme alone which references may leave the book. The copy is lowercased first, so
// "HTTPS:" counts too. Other schemes, such as data: or the preview's md-asset:, are not in the
// list, so bookFaults treats them as file names and reports them when the manifest has no such
// item.
bool isRemote(const std::string& reference)
{
    static const std::vector<std::string> schemes = {"http:", "https:", "mailto:", "tel:"};
    std::string lower = reference;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& scheme : schemes)
        if (lower.rfind(scheme, 0) == 0) return true;
    return false;
}

// What walk gathers from one XML file. The strings are copies, so they outlive the libxml2
// document. References and manifest entries are kept as written, still percent-encoded, and a
// manifest entry is just the href.
struct ParsedFile {
    std::vector<std::string> ids;
    /// Attribute name and value of every href and src.
    std::vector<std::pair<std::string, std::string>> references;
    /// (href, media-type) of every manifest item, for the package document.
    std::vector<std::string> manifest;
};

// Goes through siblings in the loop and through children by recursion, so the call depth follows
// the nesting of elements, not the length of the file. A null node ends it at once, which covers
// elements without children. Results are appended to parsed in document order.
void walk(xmlNode* node, ParsedFile& parsed)
{
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        for (xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
            const std::string name = reinterpret_cast<const char*>(attribute->name);
            // libxml2 hands out a new string with entities resolved, so "a&amp;b" is read as
            // "a&b", and it must be freed here. The value can be null for an empty attribute,
            // which is recorded as an empty string.
            xmlChar* value = xmlNodeListGetString(node->doc, attribute->children, 1);
            const std::string text = value ? reinterpret_cast<const char*>(value) : "";
            xmlFree(value);
            // attribute->name is the local name without its prefix. The namespace test therefore
            // keeps xml:id out of the ids, while xlink:href is deliberately broad enough to pass
            // the next line as a plain href and is checked like any other link.
            if (name == "id" && !attribute->ns) parsed.ids.push_back(text);
            if (name == "href" || name == "src") parsed.references.emplace_back(name, text);
        }
        // The element name is tested in whichever file is being walked, but bookFaults reads the
        // list only for content.opf.
        if (std::string(reinterpret_cast<const char*>(node->name)) == "item") {
            xmlChar* href = xmlGetProp(node, reinterpret_cast<const xmlChar*>("href"));
            if (href) parsed.manifest.emplace_back(reinterpret_cast<const char*>(href));
            xmlFree(href);
        }
        walk(node->children, parsed);
    }
}

/// What is wrong with the book, one line per fault; empty for a sound book.
std::vector<std::string> bookFaults(const std::filesystem::path& book, const std::filesystem::path& folder)
{
    std::vector<std::string> faults;
    // The numbers in the check below are offsets in a ZIP local file header: the method at 8 and
    // 9, the name length at 26 and 27 with the low byte first, and the name from 30 on. With the 8
    // letters of "mimetype" that makes 38 bytes, the least the book must have before those offsets
    // can be read.
    const std::string bytes = fileText(book);
    // The first local header: stored (method 0), named "mimetype".
    if (bytes.size() < 38 || bytes.compare(0, 4, "PK\x03\x04") != 0 || bytes[8] != 0 || bytes[9] != 0 ||
        bytes.compare(30, 8, "mimetype") != 0 || bytes[26] != 8 || bytes[27] != 0)
        faults.push_back("mimetype is not the first entry, stored");
    const auto unpacked = folder / "unpacked";
    // The random test checks several books in the same folder. Without this, a file left from an
    // earlier round could stand in for one that the current book lacks.
    std::filesystem::remove_all(unpacked);
    const auto unzip =
        test::runProgram({"/usr/bin/unzip", "-qq", "-o", book.string(), "-d", unpacked.string()},
                         test::environmentWithout({}));
    // Nothing below can work without the unpacked files, so the check ends here and the result
    // holds this one line alone.
    if (unzip.status != 0) return {"unzip failed: " + unzip.err};

    std::vector<std::string> xmlFiles;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(unpacked)) {
        // Pictures are not collected, SVG included, so they have no entry in files and no known
        // ids later on.
        const auto extension = entry.path().extension();
        if (extension == ".xhtml" || extension == ".opf" || extension == ".xml") xmlFiles.push_back(entry.path());
    }
    std::vector<std::string> lint = {"/usr/bin/xmllint", "--noout", "--nonet"};
    lint.insert(lint.end(), xmlFiles.begin(), xmlFiles.end());
    const auto linted = test::runProgram(lint, test::environmentWithout({}));
    // Output on stderr counts as a fault even when the status is 0, so that warnings fail the book
    // as well.
    if (linted.status != 0 || !linted.err.empty()) faults.push_back("xmllint: " + linted.err);

    std::map<std::string, ParsedFile> files;  // by path relative to OEBPS
    const auto oebps = unpacked / "OEBPS";
    for (const auto& path : xmlFiles) {
        // The parser is kept silent because xmllint has already put its messages into the faults.
        // Network access is off, so no file of the book can make the test fetch anything.
        xmlDoc* document = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        // The name is relative to OEBPS: OEBPS/nav.xhtml becomes "nav.xhtml", while a file beside
        // that folder gets a name starting with "..", which the link check uses to skip it.
        const std::string name = std::filesystem::path(path).lexically_relative(oebps).generic_string();
        if (!document) {
            faults.push_back(name + " does not parse");
            // A file that fails to parse gets no entry in files, so links to its ids are reported
            // as well.
            continue;
        }
        ParsedFile parsed;
        walk(xmlDocGetRootElement(document), parsed);
        xmlFreeDoc(document);
        // The set is new for each file, because the same id may appear in two files of a book. An
        // id used three times in one file gives two faults.
        std::set<std::string> seen;
        for (const auto& id : parsed.ids)
            if (!seen.insert(id).second) faults.push_back(name + ": id \"" + id + "\" twice");
        files[name] = std::move(parsed);
    }
    const auto package = files.find("content.opf");
    // The comma expression adds the fault and then returns the whole list, with whatever was found
    // before.
    if (package == files.end()) return faults.push_back("no package document"), faults;
    std::set<std::string> manifest;
    for (const auto& href : package->second.manifest) {
        // Manifest names are stored decoded, and links are decoded the same way below, so
        // "a%20b.png" and "a b.png" meet as the same item.
        const std::string target = percentDecoded(href);
        manifest.insert(target);
        if (!std::filesystem::exists(oebps / target)) faults.push_back("manifest item " + href + " not in the book");
    }
    std::set<std::string> referenced;
    for (const auto& [name, parsed] : files) {
        // The package document must stay out of this loop. Its manifest hrefs are among its
        // references too, so counting them would mark each picture as referenced and the last
        // check would never find an unused one.
        if (name == "content.opf" || name.rfind("..", 0) == 0) continue;
        for (const auto& [attribute, reference] : parsed.references) {
            if (isRemote(reference)) continue;
            // The split comes before decoding, so an escaped "%23" in a file name is not taken for
            // the start of a fragment. "a.xhtml#x%20y" gives the file "a.xhtml" and the fragment
            // "x y"; "#x" gives an empty file, which means the page itself. Names are matched
            // directly, without resolving them against the page's folder, so the check expects
            // pages to lie straight in OEBPS.
            const auto hash = reference.find('#');
            const std::string file = percentDecoded(reference.substr(0, hash));
            const std::string target = file.empty() ? name : file;
            if (!manifest.contains(target)) {
                faults.push_back(name + ": " + attribute + "=\"" + reference + "\" reaches no manifest item");
                continue;
            }
            // Recorded before the fragment is looked at: a picture with a bad fragment is still
            // shown.
            referenced.insert(target);
            if (hash == std::string::npos) continue;
            const std::string fragment = percentDecoded(reference.substr(hash + 1));
            // A target that was not parsed, such as a picture, has no ids, so a fragment on it is
            // a fault. A bare "#" is one too, unless the page has an empty id.
            const auto found = files.find(target);
            if (found == files.end() ||
                std::find(found->second.ids.begin(), found->second.ids.end(), fragment) == found->second.ids.end())
                faults.push_back(name + ": " + attribute + "=\"" + reference + "\" reaches no id");
        }
    }
    // A stored picture that no page shows only makes the book larger.
    for (const auto& item : manifest)
        if (item.rfind("images/", 0) == 0 && !referenced.contains(item))
            faults.push_back("picture " + item + " is shown nowhere");
    return faults;
}

// One document to export. The name becomes part of the test's name, so it must be unique and made
// of letters, digits and underscores. A lastHeading is searched for in the raw XHTML, so markup
// around the words can be part of it, as in ">Part 1500</a>", which a longer heading would not
// match.
struct BookCase {
    const char* name;
    std::string markdown;
    /// A text the navigation document must hold, the last heading of a long document.
    std::string lastHeading = "";
};

// GoogleTest finds this by argument-dependent lookup and uses it wherever it prints the parameter,
// which keeps whole documents out of the test output.
void PrintTo(const BookCase& book, std::ostream* out) { *out << book.name; }

// Carries one Markdown text through preview and export. The web view host is made once per suite
// and shared by its tests, while the loop and the folder are new for each test.
class EPUBBookExport : public testing::Test {
protected:
    static void SetUpTestSuite() { host_ = std::make_unique<WebKitTestHost>(WebKitTestHost::Options{.width = 800}); }
    static void TearDownTestSuite() { host_.reset(); }

    // Runs the work queued on loop_ before each look at the condition, because the session is
    // given this loop and its callbacks could otherwise stay queued. False means the condition did
    // not come true within the limit.
    bool waitFor(const std::function<bool()>& done)
    {
        return host_->waitUntil(
            [&] {
                loop_.runUntilIdle();
                return done();
            },
            60000);
    }

    /// Shows `markdown` in the preview as the document window does and
    /// exports it to `destination`.
    std::optional<ExportError> exportBook(const std::string& markdown, const std::filesystem::path& destination)
    {
        const auto page = render::MarkdownHTML::renderPage("display", markdown, "md-asset:///doc/",
                                                           render::MarkdownHTML::ContentWidth::centered, std::nullopt,
                                                           false, nullptr);
        if (!host_->loadHTML(page.html, "md-asset:///doc/")) return ExportError{"preview did not load"};
        // A JavaScript condition for a filled preview. Blank Markdown puts no element into the
        // article, so waiting for one would run into the time limit. Formulas and diagrams add
        // their own clauses, each met by the first match, so later ones may still be missing when
        // the export starts.
        std::string ready = markdown.find_first_not_of(" \t\r\n") == std::string::npos
                                ? "true"
                                : "!!document.querySelector('article.markdown-body > *')";
        if (page.containsMath) ready += " && !!document.querySelector('article .katex')";
        if (page.containsMermaid) ready += " && !!document.querySelector('article .mermaid svg')";
        if (!host_->waitForScript(ready, 40000) || !host_->waitForFrames()) return ExportError{"preview did not fill in"};
        // The outer optional tells "not answered yet" from the two possible answers, a session or
        // an error.
        std::optional<std::variant<std::shared_ptr<DocumentExportSession>, ExportError>> made;
        DocumentExportSession::make(host_->view(), {&loop_, {}, nullptr}, [&](auto result) { made = result; });
        if (!waitFor([&] { return made.has_value(); })) return ExportError{"no session"};
        if (auto* error = std::get_if<ExportError>(&*made)) return *error;
        auto session = std::get<std::shared_ptr<DocumentExportSession>>(*made);
        // A separate flag is needed because an empty failure means success and so can't also mean
        // that the export is still running.
        bool finished = false;
        std::optional<ExportError> failure;
        // The title holds characters that XML reserves, so if it reaches the book unescaped, the
        // file no longer parses and bookFaults reports it.
        session->writeEPUB(destination, markdown, "Fallback <&\"> title", [&](std::optional<ExportError> error) {
            finished = true;
            failure = std::move(error);
        });
        if (!waitFor([&] { return finished; })) failure = ExportError{"the export never ended"};
        // Reached after success, failure and timeout alike, so a session that was made is closed
        // on each path.
        session->close();
        return failure;
    }

    // Shared by this suite and the derived one, each of which sets it up and resets it in turn.
    static inline std::unique_ptr<WebKitTestHost> host_;
    concurrency::ManualMainLoop loop_;
    test::TempDir folder_;
};

// A 1 × 1 PNG, as a picture the preview loads.
constexpr const char* kPNG =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

class EPUBBookFromMarkdown : public EPUBBookExport, public testing::WithParamInterface<BookCase> {};

TEST_P(EPUBBookFromMarkdown, WritesABookEveryReaderOpens)
{
    const auto destination = folder_.path() / "book.epub";
    const auto failure = exportBook(GetParam().markdown, destination);
    ASSERT_FALSE(failure) << failure->message;
    const auto faults = bookFaults(destination, folder_.path());
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
    // Reads the copy that bookFaults has just unpacked, so this has to come after that call and
    // use the same folder.
    const std::string navigation = fileText(folder_.path() / "unpacked/OEBPS/nav.xhtml");
    EXPECT_NE(navigation.find(GetParam().lastHeading), std::string::npos) << navigation.substr(navigation.size() - 300);
}

// Each entry becomes a test of its own, named by the function at the end. The null_character and
// many_sections cases also name a late heading: a text cut off at the zero character, or an export
// that took just the first screens, could still be a well-formed book, and only the missing
// heading would show it. When adding raw bytes, mind that a hex escape in C++ takes in all hex
// digits after it, so a letter from a to f next to it needs a split literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, EPUBBookFromMarkdown,
    testing::Values(
        BookCase{"void_elements", "# Breaks\n\nline<br>two<hr>three\n\n<img src=x>\n\n<p>open\n\n<ul><li>a<li>b</ul>\n"},
        BookCase{"embedded_content", "# Media\n\n<details><summary>More</summary>\n\nhidden\n\n</details>\n\n"
                                     "<video src=\"v.mp4\" controls></video>\n\n<iframe src=\"https://example.com\">"
                                     "</iframe>\n\n<script>alert(1)</script>\n"},
        BookCase{"comments_doctype_cdata", "# Odd markup\n\n<!-- a -- b --->\n\n<!DOCTYPE html>\n\n<![CDATA[ x ]]>\n\n"
                                           "text <!-- inline -- comment --> after\n\n<?php echo 1; ?>\n"},
        BookCase{"entities", "# Entities\n\n&nbsp;&copy;&#0;&#xD800;&#xFFFE;&#1;&amp;&lt; &unknown; &#x110000;\n\n"
                             "<p title=\"&#0;&#x1;\">attr</p>\n"},
        BookCase{"attributes", "# Attributes\n\n<DIV CLASS=big ID=up hidden>upper</DIV>\n\n<p class=a"
                               " title='x' lang=fr dir=rtl>quoted</p>\n\n<span xmlns=\"urn:x\">ns</span>\n"},
        BookCase{"svg_and_mathml",
                 "# Drawings\n\n<svg width=\"40\" height=\"20\"><rect width=\"40\" height=\"20\"/></svg>\n\n"
                 "<math><mi>x</mi><mo>=</mo><mn>1</mn></math>\n\nInline $a^2$ and\n\n$$\\frac{1}{2}$$\n"},
        // KaTeX draws roots, arrows and wide accents as inline SVG inside its
        // visual markup, which the book drops for the MathML.
        BookCase{"formula_drawings", "# Drawn formulas\n\n$\\sqrt{x}$ and $\\overrightarrow{AB}$ and\n\n"
                                     "$$\\widehat{abc} = \\sqrt[3]{\\frac{1}{2}}$$\n"},
        // A character code of half a surrogate pair, which no UTF-8 text holds.
        BookCase{"lone_surrogate", "# Half pairs\n\n$a\\char\"D800 b$ and $\\char\"DC00$\n\n"
                                   "## $x\\char\"D800$ heading\n"},
        // A character code of zero, which ends a C string.
        BookCase{"null_character", "# Zero\n\n$a\\char\"0 b$ and on.\n\n## After the formula\n\ntext\n",
                 ">After the formula</a>"},
        BookCase{"written_mathml",
                 "# Written MathML\n\n<math xmlns=\"http://www.w3.org/1998/Math/MathML\" display=\"block\">"
                 "<mi>x</mi></math>\n\n<math xmlns:xlink=\"http://www.w3.org/1999/xlink\"><mi xlink:href=\"#x\" "
                 "xml:lang=\"en\" href=\"#y\">y</mi><mtext><b>bold</b> &amp; <i>it</i></mtext></math>\n\n"
                 "<math><semantics><mi>z</mi><annotation-xml encoding=\"application/xhtml+xml\">"
                 "<p xmlns=\"http://www.w3.org/1999/xhtml\">h</p></annotation-xml></semantics></math>\n\n"
                 "<p xmlns=\"http://www.w3.org/1999/xhtml\">same namespace</p>\n\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"><foreignObject>"
                 "<p>in svg</p></foreignObject></svg>\n"},
        BookCase{"control_characters",
                 "# Con\x01trol\n\nText \x02\x08\x0b\x0c\x0e\x1f and \xef\xbf\xbe\xef\xbf\xbf end.\n\n"
                 "`code \x01` and\n\n```\nblock \x1f\n```\n\n[li\x01nk](#con-trol)\n"},
        BookCase{"diagram_and_code", "# Code\n\n```mermaid\ngraph LR\n  A --> B\n```\n\n```cpp\nint main() { return 1 < 2; }\n```\n"},
        BookCase{"footnotes", "# Notes\n\nA claim[^1] and another[^note].\n\n## Again\n\nRepeat[^1].\n\n"
                              "[^1]: First.\n[^note]: Second <b>bold</b>.\n"},
        BookCase{"pictures", std::string("# Pictures\n\n![space](my picture.png) ![hash](a#b.png) ![pct](100%.png)"
                                         " ![cjk](图片.png) ![remote](http://127.0.0.1:9/x.png) ![vector](d.svg)"
                                         " ![webp](x.webp)\n\n![loaded](") +
                                 kPNG + ")\n"},
        BookCase{"repeated_and_empty_headings",
                 "# Same\n\ntext\n\n# Same\n\n## \n\n# \n\n#\n\n## Same\n\n<h2 id=\"same\">Raw</h2>\n\n"
                 "<h2 id=\"md-heading-0\">Clash</h2>\n\n[to same](#same) [to same-1](#same-1) [top](#top)\n"},
        BookCase{"links", "# Links\n\n[rel](other.md) [anchor](#links) [space](#no%20where) [pct](#%E0%A4) "
                          "[mail](mailto:a@b.c) [web](https://example.com/a?b=1&c=2) [bare](<a b>)\n\n"
                          "<a name=\"n\" id=\"x y\">named</a> [to it](#x%20y)\n"},
        BookCase{"ids_written_twice", "# Twice\n\n<p id=\"x\">a</p>\n\n<p id=\"x\">b</p>\n\n"
                                      "<a name=\"y\"></a><a name=\"y\"></a>[x](#x) [y](#y)\n\n## <a name=\"x\"></a>Again\n"},
        BookCase{"split_footnotes", "# Book\n\n## One\n\nA[^a] and B[^b].\n\n## Two\n\nA again[^a].\n\n"
                                    "[^a]: Note a, see [one](#one).\n[^b]: Note b.\n"},
        BookCase{"broken_diagram", "## A\n\n```mermaid\ngraph LR\n  A -->\n```\n\n## B\n\n```mermaid\n"
                                   "sequenceDiagram\n  A->>B: <b>hi</b> & bye\n```\n"},
        BookCase{"nested_headings", "> # Quoted\n\n- ## In a list\n\n<div><h3>In a div</h3></div>\n\n"
                                    "### Three\n\n# One\n\n###### Six\n\n[q](#quoted) [l](#in-a-list)\n"},
        BookCase{"markdown_extras", "---\ntitle: T\ntags: [a, b]\n---\n\n# Extras\n\n> [!NOTE]\n> Alert\n\n"
                                    "==marked== ~~struck~~ <kbd>K</kbd> <abbr title=\"x\">A</abbr> "
                                    "<ruby>漢<rt>kan</rt></ruby>\n\n- [x] done\n- [ ] open\n\n"
                                    "| a | b |\n|:-:|--:|\n| 1 | 2 |\n\n[[Wiki Link]] https://bare.example.com\n\n"
                                    "<a href=\"#\" target=\"_blank\">top</a> <ol start=\"3\" reversed><li>x</li></ol>\n"},
        BookCase{"empty", ""},
        BookCase{"blank", " \n\t\r\n"},
        BookCase{"front_matter_only", "---\ntitle: Only\nlang: de_DE\n---\n"},
        BookCase{"crlf", "# One\r\n\r\ntext\r\n\r\n# Two\r\n\r\n[back](#one)\r\n"},
        BookCase{"not_utf8", "---\ntitle: caf\xe9 \xff\nauthor: \xc3\n---\n\n# Caf\xe9\n\n\xfe\xff body\n"},
        // Exported as soon as the preview shows its first screens.
        BookCase{"many_sections",
                 [] {
                     std::string text;
                     // Each part links to the next one. The last links to "#part-1501", which no
                     // heading provides, so bookFaults reports a fault if the book keeps that link
                     // as it is.
                     for (int i = 1; i <= 1500; ++i)
                         text += "## Part " + std::to_string(i) + "\n\nText [next](#part-" + std::to_string(i + 1) +
                                 ").\n\n";
                     return text;
                 }(),
                 ">Part 1500</a>"},
        BookCase{"title_with_markup", "---\ntitle: A <b> & \"quoted\" title\nauthor: Me & <you>\n---\n\n"
                                      "# Heading <em>&</em> \"q\"\n\nbody\n"}),
    [](const testing::TestParamInfo<BookCase>& info) { return std::string(info.param.name); });

// Documents pieced together at random from the awkward pieces above and a
// few more; the seed is fixed, so a failure is the same on every run.
TEST_F(EPUBBookExport, RandomDocumentsMakeSoundBooks)
{
    // "## Part" is listed twice, so it is picked twice as often and repeated headings are likely;
    // "#part" and "#part-1" then have something to reach. Several pieces leave an element open on
    // purpose, so they change how the pieces after them are read.
    const std::vector<std::string> pieces = {
        "# Title", "## Part", "## Part", "### Sub", "#", "## ", "text with *emphasis* and `code`",
        "line<br>break", "<hr>", "<p>unclosed", "<ul><li>a<li>b</ul>", "<details><summary>S</summary>d</details>",
        "<video src=v.mp4></video>", "<iframe src=x></iframe>", "<script>x()</script>", "<!-- c -- c -->",
        "<!DOCTYPE x>", "<![CDATA[ ]]> ]]>", "&nbsp;&copy;&#0;&#xD800;&#xFFFF;", "<DIV CLASS=x hidden TITLE=t>u</DIV>",
        "<svg width=9 height=9><rect width=9 height=9 /></svg>", "<math><mi>y</mi></math>", "$x^2$", "$$\\sqrt{2}$$",
        "ctl\x01\x02\x1f\x7f\xef\xbf\xbe", "```\ncode < & >\n```", "```mermaid\ngraph TD\n  P --> Q\n```",
        "note[^n]", "[^n]: the note", "![gone](no file.png)", "![gone](a#b%.svg)", "![](图.webp)",
        std::string("![ok](") + kPNG + ")", "[self](#part) [up](#title) [far](#part-1) [none](#zzz) [top](#TOP)",
        "<a name=n>1</a> <span lang=fr>2</span>", "- [x] t\n- [ ] u", "| a | b |\n|---|---|\n| 1 | 2 |", "> quote\n> more",
        "<h2>Raw heading</h2>", "Title & \"quotes\" <b>"};
    // The C++ standard fixes the numbers of this engine but not how the distribution maps them, so
    // another standard library may build other documents. Adding or moving a piece changes them as
    // well.
    std::mt19937 random(20261228);
    for (int round = 0; round < 6; ++round) {
        std::string markdown;
        std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
        // About one piece in three is followed by a single line break instead of a blank line, so
        // it can run into the next piece and form one block with it.
        for (int i = 0; i < 24; ++i) markdown += pieces[pick(random)] + (random() % 3 == 0 ? "\n" : "\n\n");
        // The name is the same in each round, so from the second round on the export also has to
        // replace an existing file.
        const auto destination = folder_.path() / "random.epub";
        const auto failure = exportBook(markdown, destination);
        // A failed export ends the test here, whereas faults in a finished book let the remaining
        // rounds go on. Both print the Markdown, so the document can be turned into a named case.
        ASSERT_FALSE(failure) << failure->message << "\n" << markdown;
        const auto faults = bookFaults(destination, folder_.path());
        EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults) << "\n" << markdown;
    }
}

}  // namespace
}  // namespace sorvane::exporting
