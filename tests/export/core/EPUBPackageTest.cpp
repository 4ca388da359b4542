/*
 * Builds small books in memory and checks what EPUBPackage makes of them, as archive bytes and as
 * the separate XML documents. The fixture books are written to a temporary folder and judged by
 * epubcheck and xmllint, which must be installed at the paths used here. Other tests read the ZIP
 * headers directly, compare generated documents with literal text, or expect archive() to return
 * an error for a malformed section. A common base package with a fixed identifier and time keeps
 * the results repeatable.
 */
#include "export/core/EPUBPackage.h"

#include "ExportTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace sorvane::exporting {
namespace {

using Bytes = ZIPArchiveWriter::Bytes;
using Section = EPUBPackage::Section;
using Heading = EPUBPackage::Heading;
using Resource = EPUBPackage::Resource;

bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Stream buffer iterators copy the bytes as they are, where formatted input would skip those that
// look like whitespace. A file that cannot be opened yields an empty vector.
std::vector<std::uint8_t> fixture(std::string_view name)
{
    std::ifstream in(sorvane::test::sourceDirectory() / "tests/export/core/fixtures" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Supplies the metadata but no sections, headings or resources; each test adds what it needs. The
// layout tests spell out these values literally, so changing one here means changing the expected
// text there.
EPUBPackage basePackage()
{
    EPUBPackage book;
    book.title = "Field Notes";
    book.authors = {"Ann Example"};
    book.language = "en";
    book.identifier = "urn:uuid:4f1c2a7e-9b3d-4c55-8e2f-0a1b2c3d4e5f";
    book.modified = std::chrono::system_clock::from_time_t(1'767'225'600);  // 2026-01-01 00:00:00 UTC
    return book;
}

// Unwraps the result for tests that expect success. A failure is recorded without stopping the
// test, because gtest's fatal assertions cannot be used in a function that returns a value; the
// caller then goes on with empty bytes.
Bytes archived(const EPUBPackage& book)
{
    auto result = book.archive();
    if (const auto* error = std::get_if<EPUBPackage::PackageError>(&result))
        ADD_FAILURE() << "malformed section " << error->fileName;
    if (std::holds_alternative<ZIPArchiveWriter::ArchiveError>(result)) ADD_FAILURE() << "too large";
    return std::holds_alternative<Bytes>(result) ? std::get<Bytes>(result) : Bytes{};
}

// ---- Fixture books ---------------------------------------------------------------------

struct BookCase {
    const char* name;
    // A function rather than a finished book, so that building it, including reading the picture
    // files, happens inside the running test and not during static initialisation.
    EPUBPackage (*make)();
};

EPUBPackage plainBook()
{
    EPUBPackage book = basePackage();
    // The fields are the file name, the title, the XHTML body and whether the section contains
    // MathML.
    book.sections = {{"section-001.xhtml", "Field Notes",
                      "<h1 id=\"epub-heading-1\">Field Notes</h1>\n<p>Plain text, <em>some</em> <code>code</code>.</p>",
                      false}};
    // The link is the section's file name plus the id its body gives to the heading; epubcheck
    // reports a fragment that has no matching id.
    book.headings = {{1, "Field Notes", "section-001.xhtml#epub-heading-1"}};
    return book;
}

EPUBPackage mathBook()
{
    EPUBPackage book = basePackage();
    // Only the second section sets the last field, so its manifest item alone gets
    // properties="mathml". PackageDocumentLayout uses this book to check exactly that difference.
    book.sections = {
        {"section-001.xhtml", "Intro", "<h1 id=\"epub-heading-1\">Intro</h1>\n<p>No formula here.</p>", false},
        {"section-002.xhtml", "Euler",
         "<h1 id=\"epub-heading-2\">Euler</h1>\n<p><math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mrow><msup>"
         "<mi>e</mi><mrow><mi>i</mi><mi>&#x3C0;</mi></mrow></msup><mo>+</mo><mn>1</mn><mo>=</mo><mn>0</mn></mrow>"
         "</math></p>",
         true}};
    book.headings = {{1, "Intro", "section-001.xhtml#epub-heading-1"}, {1, "Euler", "section-002.xhtml#epub-heading-2"}};
    return book;
}

// Heading levels go 1, 3, 2, 1: a skipped level on the way down and a return to a level not used
// before. The navigation list has to stay valid through both.
EPUBPackage jumpingLevelsBook()
{
    EPUBPackage book = basePackage();
    book.sections = {{"section-001.xhtml", "",
                      "<h1 id=\"a\">One</h1>\n<h3 id=\"b\">Three</h3>\n<h2 id=\"c\">Two</h2>\n<h1 id=\"d\">Again</h1>", false}};
    book.headings = {{1, "One", "section-001.xhtml#a"},
                     {3, "Three", "section-001.xhtml#b"},
                     {2, "Two", "section-001.xhtml#c"},
                     {1, "Again", "section-001.xhtml#d"}};
    return book;
}

// The headings exist and have ids, but their text is empty, and a navigation link needs text. The
// navigation falls back to the first section, as a later test shows.
EPUBPackage emptyHeadingsBook()
{
    EPUBPackage book = basePackage();
    book.sections = {{"section-001.xhtml", "", "<h1 id=\"x\"></h1>\n<p>Text.</p>", false},
                     {"section-002.xhtml", "", "<h2 id=\"y\"></h2>\n<p>More.</p>", false}};
    book.headings = {{1, "", "section-001.xhtml#x"}, {2, "", "section-002.xhtml#y"}};
    return book;
}

EPUBPackage escapedTitleBook()
{
    EPUBPackage book = basePackage();
    // Holds each character that markup escaping must consider, and ends in a BEL control
    // character, which XML 1.0 does not allow even as a character reference and which therefore
    // has to disappear.
    book.title = "Fish & Chips <fresh> \"daily\" 'today'\a";
    book.authors = {"A & B", "C <D>"};
    book.sections = {{"section-001.xhtml", "", "<p>Menu.</p>", false}};
    return book;
}

EPUBPackage picturesBook()
{
    EPUBPackage book = basePackage();
    book.sections = {{"section-001.xhtml", "Pictures",
                      "<h1 id=\"p\">Pictures</h1>\n<p><img src=\"images/image-1.png\" alt=\"A square\"/></p>\n"
                      "<p><img src=\"images/image-2.jpg\" alt=\"A photo\"/></p>",
                      false}};
    book.headings = {{1, "Pictures", "section-001.xhtml#p"}};
    // Each resource path equals the src used in the body, since both are relative to the folder
    // that holds the section files. Real image files are used because epubcheck compares the
    // content with the declared media type.
    book.resources = {{"images/image-1.png", "image/png", fixture("pixel.png")},
                      {"images/image-2.jpg", "image/jpeg", fixture("pixel.jpg")}};
    return book;
}

// The names serve both as test names and as file names, so they keep to letters, digits and
// underscores.
const BookCase kBooks[] = {
    {"no_pictures", plainBook},          {"mathml_section", mathBook},         {"levels_1_3_2_1", jumpingLevelsBook},
    {"empty_headings", emptyHeadingsBook}, {"escaped_title", escapedTitleBook}, {"png_and_jpeg", picturesBook},
};

class EPUBBooks : public testing::TestWithParam<BookCase> {
protected:
    // gtest creates a new fixture object for each test, so each book gets a folder of its own.
    sorvane::test::TempDir dir_{"epub-books"};
};

TEST_P(EPUBBooks, PassEpubcheckWithoutErrorOrWarning)
{
    const auto file = test::writeBytes(dir_ / (std::string(GetParam().name) + ".epub"), archived(GetParam().make()));
    // The package's epubcheck command is the jar itself, which needs binfmt
    // support; the jar runs the same checks.
    const auto result = test::run({"/usr/bin/java", "-jar", "/usr/share/java/epubcheck.jar", file.string()});
    // The status alone is not enough, because epubcheck can end with 0 after printing warnings;
    // the two text checks below cover that.
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_TRUE(has(result.out, "No errors or warnings detected")) << result.out << result.err;
    EXPECT_FALSE(has(result.err, "WARNING")) << result.err;
}

// Unpacks the archive with a separate tool and parses the entries with a separate parser, so the
// package code is not the judge of its own output.
TEST_P(EPUBBooks, EveryXMLEntryIsWellFormedForXmllint)
{
    const auto file = test::writeBytes(dir_ / "book.epub", archived(GetParam().make()));
    const auto unpacked = dir_ / "unpacked";
    const auto unzip = test::run({"/usr/bin/unzip", "-q", file.string(), "-d", unpacked.string()});
    ASSERT_EQ(unzip.status, 0) << unzip.err;
    // The three fixed arguments come first; --nonet keeps xmllint from fetching anything over the
    // network.
    std::vector<std::string> argv = {"/usr/bin/xmllint", "--noout", "--nonet"};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(unpacked)) {
        const std::string extension = entry.path().extension().string();
        // The mimetype entry, the stylesheet and the pictures are not XML and are left out.
        if (extension == ".xml" || extension == ".opf" || extension == ".xhtml") argv.push_back(entry.path().string());
    }
    // Three fixed arguments, three documents present in each book (container.xml, content.opf and
    // nav.xhtml) and one file per section. For the two sections of mathBook that makes 3 + 3 + 2 =
    // 8. Without this check a missing entry would go unnoticed, as xmllint judges only the files
    // it is given.
    ASSERT_EQ(argv.size(), 3 + 3 + GetParam().make().sections.size());
    const auto result = test::run(argv);
    EXPECT_EQ(result.status, 0) << result.err;
    // Warnings go to the error stream without changing the status, so the stream must be empty
    // too.
    EXPECT_EQ(result.err, "");
}

// The output may depend only on the book's fields: a timestamp or identifier taken during
// archiving would make the runs differ. The copy shows that archiving leaves the book itself as it
// was.
TEST_P(EPUBBooks, ArchivingTwiceGivesTheSameBytes)
{
    const EPUBPackage book = GetParam().make();
    const EPUBPackage copy = book;
    EXPECT_EQ(archived(book), archived(book));
    EXPECT_EQ(book, copy);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EPUBBooks, testing::ValuesIn(kBooks),
                         [](const testing::TestParamInfo<BookCase>& info) { return std::string(info.param.name); });

// ---- The container's order and modes ----------------------------------------------------

TEST(EPUBPackage, MimetypeComesFirstStoredAndPicturesAreStored)
{
    const auto zip = archived(picturesBook());
    // A local file header has 30 fixed bytes followed by the name, whose length is the 16-bit
    // value at offset 26.
    const auto name = [&zip](std::size_t local) {
        return std::string(zip.begin() + local + 30, zip.begin() + local + 30 + test::read16(zip, local + 26));
    };
    // The walk goes from one local header to the next by adding the fixed 30 bytes, the name
    // length and the compressed size at offset 18. This works because the entries are written with
    // no extra field and with their sizes in the header. It stops at the first signature that is
    // not a local header's, which is where the central directory starts.
    std::vector<std::pair<std::string, int>> entries;  // name, method
    for (std::size_t local = 0; test::read32(zip, local) == 0x04034B50u;
         local += 30 + test::read16(zip, local + 26) + test::read32(zip, local + 18))
        entries.emplace_back(name(local), test::read16(zip, local + 8));
    // Method 0 is stored and 8 is deflate. The order matters as well as the methods: the EPUB
    // container format requires mimetype to be the first entry and uncompressed. PNG and JPEG data
    // is already compressed.
    const std::vector<std::pair<std::string, int>> expected = {
        {"mimetype", 0},        {"META-INF/container.xml", 8},    {"OEBPS/content.opf", 8},
        {"OEBPS/nav.xhtml", 8}, {"OEBPS/style.css", 8},           {"OEBPS/section-001.xhtml", 8},
        {"OEBPS/images/image-1.png", 0}, {"OEBPS/images/image-2.jpg", 0}};
    EXPECT_EQ(entries, expected);
    // The first header takes 30 bytes and the name "mimetype" 8, so the content starts at 38; its
    // 20 characters end at 58. Readers recognise an EPUB by finding this text at that fixed place.
    EXPECT_EQ(std::string(zip.begin() + 38, zip.begin() + 58), "application/epub+zip");
}

// Sections two and three are both malformed, the second by a bare ampersand and the third by an
// unclosed paragraph. Naming the second shows that sections are checked in order and that the
// first bad one ends the work.
TEST(EPUBPackage, AMalformedSectionFailsNamingItAndStopsThere)
{
    EPUBPackage book = basePackage();
    book.sections = {{"section-001.xhtml", "", "<p>Fine &amp; well.</p>", false},
                     {"section-002.xhtml", "", "<p>Salt & pepper</p>", false},
                     {"section-003.xhtml", "", "<p>Unclosed", false}};
    auto result = book.archive();
    ASSERT_TRUE(std::holds_alternative<EPUBPackage::PackageError>(result));
    EXPECT_EQ(std::get<EPUBPackage::PackageError>(result).fileName, "section-002.xhtml");

    // With the second section gone, the third is reported, so its fault was real and merely not
    // reached before.
    book.sections.erase(book.sections.begin() + 1);
    result = book.archive();
    ASSERT_TRUE(std::holds_alternative<EPUBPackage::PackageError>(result));
    EXPECT_EQ(std::get<EPUBPackage::PackageError>(result).fileName, "section-003.xhtml");
}

TEST(EPUBPackage, ASectionCannotReachOutThroughEntitiesOrTheNetwork)
{
    EPUBPackage book = basePackage();
    // An undeclared entity is not well-formed, and nothing is fetched for it.
    book.sections = {{"section-001.xhtml", "", "<p>&ext;</p>", false}};
    ASSERT_TRUE(std::holds_alternative<EPUBPackage::PackageError>(book.archive()));
    // Character references and XML's predefined entities need no declaration, so they must still
    // pass; this keeps the check above from being met by rejecting references altogether.
    book.sections = {{"section-001.xhtml", "", "<p>&#x41; &lt;ok&gt; &quot;</p>", false}};
    EXPECT_TRUE(std::holds_alternative<Bytes>(book.archive()));
}

TEST(EPUBPackage, ArchivesOnSeveralThreadsAtOnceAgree)
{
    // The book is const and shared by the threads, so archive() must not rely on unguarded shared
    // state, either in the book or in the XML parser it uses.
    const EPUBPackage book = picturesBook();
    const Bytes expected = archived(book);
    // Sized before the threads start, so each one writes to its own element and the vector never
    // reallocates under them.
    std::vector<Bytes> results(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] { results[t] = std::get<Bytes>(book.archive()); });
    // The results may be read only after every thread has finished.
    for (auto& thread : threads) thread.join();
    for (const Bytes& result : results) EXPECT_EQ(result, expected);
}

// ---- The documents' text ----------------------------------------------------------------

TEST(EPUBPackage, PackageDocumentLayout)
{
    EPUBPackage book = mathBook();
    // Three arbitrary bytes are enough, because the package document states the path and media
    // type given here and does not look into the data.
    book.resources = {{"images/a.png", "image/png", {1, 2, 3}}};
    // The whole text is compared, so line breaks, attribute order and element order are all fixed.
    // Manifest ids count from 1, and the spine refers to the sections by those same ids in reading
    // order.
    EXPECT_EQ(book.packageDocument(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"book-id\" "
              "xml:lang=\"en\">\n"
              "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
              "<dc:identifier id=\"book-id\">urn:uuid:4f1c2a7e-9b3d-4c55-8e2f-0a1b2c3d4e5f</dc:identifier>\n"
              "<dc:title>Field Notes</dc:title>\n"
              "<dc:language>en</dc:language>\n"
              "<dc:creator>Ann Example</dc:creator>\n"
              "<meta property=\"dcterms:modified\">2026-01-01T00:00:00Z</meta>\n"
              "</metadata>\n"
              "<manifest>\n"
              "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n"
              "<item id=\"style\" href=\"style.css\" media-type=\"text/css\"/>\n"
              "<item id=\"section-1\" href=\"section-001.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
              "<item id=\"section-2\" href=\"section-002.xhtml\" media-type=\"application/xhtml+xml\" "
              "properties=\"mathml\"/>\n"
              "<item id=\"resource-1\" href=\"images/a.png\" media-type=\"image/png\"/>\n"
              "</manifest>\n"
              "<spine>\n"
              "<itemref idref=\"section-1\"/>\n"
              "<itemref idref=\"section-2\"/>\n"
              "</spine>\n"
              "</package>\n");
}

// The base package has no sections or resources, so the joined manifest and spine lists are empty
// while the newline after them remains. Authors behave differently: without any, the creator lines
// vanish with no gap. With no section to link to, the navigation holds no list at all.
TEST(EPUBPackage, EmptyListsLeaveAnEmptyLine)
{
    EPUBPackage book = basePackage();
    book.authors.clear();
    const std::string opf = book.packageDocument();
    EXPECT_TRUE(has(opf, "<item id=\"style\" href=\"style.css\" media-type=\"text/css\"/>\n\n</manifest>\n"));
    EXPECT_TRUE(has(opf, "<spine>\n\n</spine>\n"));
    EXPECT_FALSE(has(opf, "dc:creator"));
    EXPECT_TRUE(has(book.navigationDocument(), "<h1>Field Notes</h1>\n</nav>\n"));
}

// Each level becomes one heading, and list is the exact markup expected between the navigation's
// title and its end tag.
struct NavCase {
    const char* name;
    std::vector<int> levels;
    const char* list;
};

class NavigationList : public testing::TestWithParam<NavCase> {};

TEST_P(NavigationList, NestsByLevel)
{
    EPUBPackage book = basePackage();
    book.sections = {{"s.xhtml", "", "<p/>", false}};
    char letter = 'a';
    // Headings are labelled a, b, c in order, so the expected lists show where each one ended up;
    // they all link to the same section.
    for (int level : GetParam().levels) book.headings.push_back({level, std::string(1, letter++), "s.xhtml"});
    const std::string nav = book.navigationDocument();
    // 21 is the length of the searched text: 4 for the opening tag, 11 for "Field Notes", 5 for
    // the closing tag and 1 for the newline.
    const std::size_t start = nav.find("<h1>Field Notes</h1>\n") + 21;
    EXPECT_EQ(nav.substr(start, nav.find("</nav>") - start), GetParam().list);
}

// Nesting follows whether a heading is deeper than the one before, not by how much. Levels 1, 3
// open one inner list, since an empty list in between would not be valid. Levels 2, 1 give two
// siblings, because there is no outer list to go back to. In 1, 2, 3, 1 the last heading closes
// two lists and lands beside the first. A nested list sits inside its parent's li, which is
// therefore closed only after it.
INSTANTIATE_TEST_SUITE_P(
    Levels, NavigationList,
    testing::Values(NavCase{"siblings_and_child", {1, 2, 2, 1},
                            "<ol>\n<li><a href=\"s.xhtml\">a</a><ol>\n<li><a href=\"s.xhtml\">b</a></li>\n"
                            "<li><a href=\"s.xhtml\">c</a></li>\n</ol>\n</li>\n<li><a href=\"s.xhtml\">d</a></li>\n"
                            "</ol>\n"},
                    NavCase{"jump_gives_one_nested_list", {1, 3},
                            "<ol>\n<li><a href=\"s.xhtml\">a</a><ol>\n<li><a href=\"s.xhtml\">b</a></li>\n</ol>\n"
                            "</li>\n</ol>\n"},
                    NavCase{"shallower_second_is_a_sibling", {2, 1},
                            "<ol>\n<li><a href=\"s.xhtml\">a</a></li>\n<li><a href=\"s.xhtml\">b</a></li>\n</ol>\n"},
                    NavCase{"deep_close_back", {1, 2, 3, 1},
                            "<ol>\n<li><a href=\"s.xhtml\">a</a><ol>\n<li><a href=\"s.xhtml\">b</a><ol>\n"
                            "<li><a href=\"s.xhtml\">c</a></li>\n</ol>\n</li>\n</ol>\n</li>\n"
                            "<li><a href=\"s.xhtml\">d</a></li>\n</ol>\n"}),
    [](const testing::TestParamInfo<NavCase>& info) { return std::string(info.param.name); });

// Both sections in this book have empty titles, so the text of the single link is the book's
// title.
TEST(EPUBPackage, WithoutUsableHeadingsTheNavigationLinksTheFirstSection)
{
    const std::string nav = emptyHeadingsBook().navigationDocument();
    EXPECT_TRUE(has(nav, "<h1>Field Notes</h1>\n<ol>\n<li><a href=\"section-001.xhtml\">Field Notes</a></li>\n</ol>\n"
                         "</nav>"))
        << nav;
}

TEST(EPUBPackage, TitleIsEscapedInEveryDocumentAndControlsDropped)
{
    const EPUBPackage book = escapedTitleBook();
    // The apostrophe stays as it is, and the trailing BEL of the title is gone.
    const std::string escaped = "Fish &amp; Chips &lt;fresh&gt; &quot;daily&quot; 'today'";
    EXPECT_TRUE(has(book.packageDocument(), "<dc:title>" + escaped + "</dc:title>"));
    EXPECT_TRUE(has(book.packageDocument(), "<dc:creator>A &amp; B</dc:creator>\n<dc:creator>C &lt;D&gt;</dc:creator>"));
    EXPECT_TRUE(has(book.navigationDocument(), "<title>" + escaped + "</title>"));
    EXPECT_TRUE(has(book.navigationDocument(), "<h1>" + escaped + "</h1>"));
    // This section has no title of its own, so its document takes the book's title, escaped in the
    // same way.
    EXPECT_TRUE(has(book.sectionDocument(book.sections[0]), "<title>" + escaped + "</title>"));
}

// The language has to appear in both lang and xml:lang, and the body is inserted unchanged between
// the body tags. The parameter is a section built on the spot, so the document does not require it
// to be part of the book.
TEST(EPUBPackage, SectionDocumentLayout)
{
    EPUBPackage book = basePackage();
    book.language = "fr";
    EXPECT_EQ(book.sectionDocument({"s.xhtml", "Partie", "<p>Texte</p>", false}),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
              "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"fr\" xml:lang=\"fr\">\n"
              "<head>\n<meta charset=\"UTF-8\"/>\n<title>Partie</title>\n"
              "<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n</head>\n<body>\n"
              "<p>Texte</p>\n</body>\n</html>\n");
}

struct EscapeCase {
    const char* name;
    std::string text;
    std::string escaped;
};

class XMLEscaping : public testing::TestWithParam<EscapeCase> {};

TEST_P(XMLEscaping, Escapes) { EXPECT_EQ(EPUBPackage::xmlEscaped(GetParam().text), GetParam().escaped); }

// Tab, newline and carriage return are the only control characters XML 1.0 allows, so the others
// are dropped. U+FFFE and U+FFFF are dropped too, while their neighbour U+FFFD is kept. An invalid
// byte is replaced by U+FFFD rather than removed. The NUL is appended as a separate string because
// a literal would end there, and "a\xFF" "b" is split because the b would otherwise be read as a
// hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, XMLEscaping,
    testing::Values(EscapeCase{"markup", "a & b < c > d \"e\" 'f'", "a &amp; b &lt; c &gt; d &quot;e&quot; 'f'"},
                    EscapeCase{"kept_whitespace", "a\tb\nc\rd", "a\tb\nc\rd"},
                    EscapeCase{"dropped_controls", std::string("a\x01\x07\x1F") + std::string(1, '\0') + "b", "ab"},
                    EscapeCase{"dropped_nonchars", "x\xEF\xBF\xBEy\xEF\xBF\xBFz\xEF\xBF\xBD", "xyz\xEF\xBF\xBD"},
                    EscapeCase{"non_ascii_kept", "Café 名前 \xF0\x9F\x93\x96", "Café 名前 \xF0\x9F\x93\x96"},
                    EscapeCase{"bad_utf8_repaired", "a\xFF" "b", "a\xEF\xBF\xBD" "b"}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

// The book's pages do not define the application's colour variables, so a var() left in the
// stylesheet would resolve to nothing; the colours must already be written in.
TEST(EPUBPackage, StylesheetCarriesColoursNotVariables)
{
    const std::string& css = EPUBPackage::stylesheet();
    EXPECT_FALSE(has(css, "var(")) << css;
    EXPECT_FALSE(has(css, "--hl-"));
    EXPECT_TRUE(has(css, ".hljs { color: #1d1d1f; background: transparent; }"));
    EXPECT_TRUE(has(css, ".hljs-deletion { color: #c41a16; background-color: color-mix(in srgb, #c41a16 12%, "
                         "transparent); }"));
    EXPECT_TRUE(has(css, "table.md-many-columns { font-size: 0.7em; }"));
    EXPECT_TRUE(css.ends_with("}\n"));
    // Comparing addresses shows that both calls return the same string object instead of building
    // a new one each time.
    EXPECT_EQ(&css, &EPUBPackage::stylesheet());
}

TEST(EPUBPackage, ModificationTimeIsAnInternetDateTimeInUTC)
{
    EXPECT_EQ(internetDateTime(std::chrono::system_clock::from_time_t(0)), "1970-01-01T00:00:00Z");
    // Fractions of a second are cut off, not rounded: 999 ms past midnight still gives 00:00:00.
    EXPECT_EQ(internetDateTime(std::chrono::system_clock::from_time_t(1'767'225'600) + std::chrono::milliseconds(999)),
              "2026-01-01T00:00:00Z");
}

}  // namespace
}  // namespace sorvane::exporting
