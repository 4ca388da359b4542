/*
 * Builds an EPUB file in memory from a package value. archive() drives the work: it adds the
 * mimetype, container, package and navigation documents and the stylesheet, then the sections,
 * then the pictures, and returns the bytes or an error. Text taken from the document passes
 * through xmlEscaped, while section XHTML goes in as given and is checked for well-formedness.
 * File names, ids and paths must agree between the manifest, the spine, the navigation list and
 * the archive entries.
 */
#include "export/core/EPUBPackage.h"

#include "export/core/XMLWellFormedness.h"
#include "platform/text/Utf8.h"

#include <ctime>
#include <future>
#include <system_error>

namespace sorvane::exporting {
namespace {

constexpr std::string_view kXMLDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr std::string_view kXHTMLNamespace = "http://www.w3.org/1999/xhtml";
constexpr std::string_view kOPSNamespace = "http://www.idpf.org/2007/ops";
constexpr std::string_view kOPFNamespace = "http://www.idpf.org/2007/opf";
constexpr std::string_view kDublinCoreNamespace = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kMimetype = "application/epub+zip";

// Puts an LF between lines and one after the last. An empty list still gives one LF, so a book
// without sections has a blank line in its spine.
std::string joinedLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out + '\n';
}

// The navigation list: a stack of open levels, so that a jump of several
// levels opens one nested list and a shallower heading closes back to the
// list it belongs to.
std::string navigationList(const std::vector<EPUBPackage::Heading>& entries)
{
    std::string out;
    // Levels of the open lists, outermost first and strictly rising. Each open list has one li
    // still unclosed, so that a nested list can go inside it.
    std::vector<int> open;
    for (const EPUBPackage::Heading& entry : entries) {
        // Closes a list only while the list around it also suits the entry. For levels 1, 3, 2 the
        // list of the 3 stays open, as 1 is below 2, and the 2 becomes its next item; a following
        // 1 then closes it.
        while (open.size() >= 2 && open[open.size() - 2] >= entry.level) {
            out += "</li>\n</ol>\n";
            open.pop_back();
        }
        if (open.empty() || open.back() < entry.level) {
            out += "<ol>\n";
            open.push_back(entry.level);
        } else {
            out += "</li>\n";
            // Takes on this entry's level, so that a 3 after 1, 3, 2 nests under the 2.
            open.back() = entry.level;
        }
        out += "<li><a href=\"" + EPUBPackage::xmlEscaped(entry.href) + "\">" + EPUBPackage::xmlEscaped(entry.title) +
               "</a>";
    }
    for (std::size_t i = 0; i < open.size(); ++i) out += "</li>\n</ol>\n";
    return out;
}

}  // namespace

// Uses UTC and numeric fields only, so the result does not depend on the machine's time zone.
std::string internetDateTime(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string EPUBPackage::xmlEscaped(std::string_view given)
{
    // XML cannot carry malformed UTF-8; bad bytes become U+FFFD first.
    std::string repaired;
    std::string_view text = given;
    if (!platform::isValidUtf8(text)) {
        repaired = platform::sanitizeUtf8(text);
        text = repaired;
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '&': out += "&amp;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        case '"': out += "&quot;"; continue;
        case '\t':
        case '\n':
        case '\r': out += static_cast<char>(c); continue;
        default: break;
        }
        // XML 1.0 forbids these characters even as references. Bytes of longer UTF-8 sequences are
        // all 0x80 or above and pass this test.
        if (c < 0x20) continue;
        // U+FFFE and U+FFFF are not XML characters.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) == 0xBE || static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
            // With the loop's own step this skips all three bytes of EF BF BE or EF BF BF.
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

const std::string& EPUBPackage::containerDocument()
{
    // The full-path must name the entry under which archive() stores the package document.
    static const std::string document = std::string(kXMLDeclaration) +
                                        "<container version=\"1.0\" "
                                        "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
                                        "<rootfiles>\n"
                                        "<rootfile full-path=\"OEBPS/content.opf\" "
                                        "media-type=\"application/oebps-package+xml\"/>\n"
                                        "</rootfiles>\n"
                                        "</container>\n";
    return document;
}

// The spine in packageDocument refers to this id, so both must count from 1.
std::string EPUBPackage::manifestItem(std::size_t index, const Section& section)
{
    std::string line = "<item id=\"section-" + std::to_string(index) + "\" href=\"" + xmlEscaped(section.fileName) +
                       "\" media-type=\"application/xhtml+xml\"";
    // EPUB 3 requires this property on a content document that contains MathML.
    if (section.containsMath) line += " properties=\"mathml\"";
    return line + "/>";
}

// The id of the identifier element must match unique-identifier on the root element. The href
// values are relative to the OEBPS folder, where this document lies, so they carry no OEBPS
// prefix.
std::string EPUBPackage::packageDocument() const
{
    const std::string lang = xmlEscaped(language);
    std::string out(kXMLDeclaration);
    out += "<package xmlns=\"" + std::string(kOPFNamespace) +
           "\" version=\"3.0\" unique-identifier=\"book-id\" xml:lang=\"" + lang + "\">\n";
    out += "<metadata xmlns:dc=\"" + std::string(kDublinCoreNamespace) + "\">\n";
    out += "<dc:identifier id=\"book-id\">" + xmlEscaped(identifier) + "</dc:identifier>\n";
    out += "<dc:title>" + xmlEscaped(title) + "</dc:title>\n";
    out += "<dc:language>" + lang + "</dc:language>\n";
    for (const std::string& author : authors) out += "<dc:creator>" + xmlEscaped(author) + "</dc:creator>\n";
    out += "<meta property=\"dcterms:modified\">" + internetDateTime(modified) + "</meta>\n";
    out += "</metadata>\n";
    out += "<manifest>\n";
    out += "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n";
    out += "<item id=\"style\" href=\"style.css\" media-type=\"text/css\"/>\n";
    std::vector<std::string> items;
    for (std::size_t i = 0; i < sections.size(); ++i) items.push_back(manifestItem(i + 1, sections[i]));
    for (std::size_t j = 0; j < resources.size(); ++j)
        items.push_back("<item id=\"resource-" + std::to_string(j + 1) + "\" href=\"" + xmlEscaped(resources[j].path) +
                        "\" media-type=\"" + xmlEscaped(resources[j].mediaType) + "\"/>");
    out += joinedLines(items);
    out += "</manifest>\n";
    out += "<spine>\n";
    // The spine sets the reading order, which is the order of sections; pictures and the
    // navigation document are left out of it.
    std::vector<std::string> refs;
    for (std::size_t i = 0; i < sections.size(); ++i)
        refs.push_back("<itemref idref=\"section-" + std::to_string(i + 1) + "\"/>");
    out += joinedLines(refs);
    out += "</spine>\n";
    out += "</package>\n";
    return out;
}

std::string EPUBPackage::navigationDocument() const
{
    const std::string lang = xmlEscaped(language);
    const std::string escapedTitle = xmlEscaped(title);
    std::string out(kXMLDeclaration);
    out += "<!DOCTYPE html>\n";
    out += "<html xmlns=\"" + std::string(kXHTMLNamespace) + "\" xmlns:epub=\"" + std::string(kOPSNamespace) +
           "\" lang=\"" + lang + "\" xml:lang=\"" + lang + "\">\n";
    out += "<head>\n<meta charset=\"UTF-8\"/>\n<title>" + escapedTitle + "</title>\n</head>\n<body>\n";
    out += "<nav epub:type=\"toc\" id=\"toc\">\n";
    out += "<h1>" + escapedTitle + "</h1>\n";
    // Headings without a title are left out, since a link in the list needs text; deeper headings
    // below them then nest under whichever entry came before.
    std::vector<Heading> entries;
    for (const Heading& heading : headings)
        if (!heading.title.empty()) entries.push_back(heading);
    // A reading system needs at least one entry to open the book from.
    if (entries.empty() && !sections.empty()) entries.push_back(Heading{1, title, sections.front().fileName});
    out += navigationList(entries);
    out += "</nav>\n</body>\n</html>\n";
    return out;
}

std::string EPUBPackage::sectionDocument(const Section& section) const
{
    const std::string lang = xmlEscaped(language);
    std::string out(kXMLDeclaration);
    out += "<!DOCTYPE html>\n";
    out += "<html xmlns=\"" + std::string(kXHTMLNamespace) + "\" lang=\"" + lang + "\" xml:lang=\"" + lang + "\">\n";
    out += "<head>\n<meta charset=\"UTF-8\"/>\n";
    out += "<title>" + xmlEscaped(section.title.empty() ? title : section.title) + "</title>\n";
    out += "<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n";
    out += "</head>\n<body>\n";
    // Not escaped, as it is already markup. A syntax error in it shows up when archive() checks
    // the whole document.
    out += section.xhtml;
    out += "\n</body>\n</html>\n";
    return out;
}

EPUBPackage::ArchiveResult EPUBPackage::archive() const
{
    ZIPArchiveWriter writer;
    // One buffer of about the book's size, so that pictures are not copied
    // again each time the archive outgrows its buffer.
    std::size_t expected = 64 * 1024;
    for (const Section& section : sections) expected += section.xhtml.size() + section.fileName.size() + 1024;
    for (const Resource& resource : resources) expected += resource.data.size() + resource.path.size() + 64;
    writer.reserve(expected, 4096 + 128 * (sections.size() + resources.size()));
    const auto add = [&writer](std::string_view data, std::string_view path,
                               bool compress) -> std::optional<ZIPArchiveWriter::ArchiveError> {
        return writer.addEntry(data, path, compress);
    };
    // Reading systems find the format by the first entry, which must be
    // stored and named "mimetype".
    if (auto error = add(kMimetype, "mimetype", false)) return *error;
    if (auto error = add(containerDocument(), "META-INF/container.xml", true)) return *error;
    if (auto error = add(packageDocument(), "OEBPS/content.opf", true)) return *error;
    if (auto error = add(navigationDocument(), "OEBPS/nav.xhtml", true)) return *error;
    if (auto error = add(stylesheet(), "OEBPS/style.css", true)) return *error;
    // The well-formedness check of the sections runs beside the compression;
    // the first malformed section in reading order decides, as if each were
    // checked just before it is added.
    std::vector<std::string> documents;
    // Filled before the check starts: the task reads this vector by reference, so it must not
    // change while the task runs.
    documents.reserve(sections.size());
    for (const Section& section : sections) documents.push_back(sectionDocument(section));
    const auto check = [&documents] {
        for (std::size_t i = 0; i < documents.size(); ++i)
            if (!isWellFormedXML(documents[i])) return i;
        return documents.size();
    };
    // Declared after documents and so destroyed first. The future of a task started with
    // std::launch::async waits for it on destruction, so the task cannot outlast the vector even
    // if an exception leaves this method.
    std::future<std::size_t> firstMalformed;
    try {
        firstMalformed = std::async(std::launch::async, check);
    } catch (const std::system_error&) {
        // No thread to be had: the check runs when its result is asked for.
        firstMalformed = std::async(std::launch::deferred, check);
    }
    std::optional<ZIPArchiveWriter::ArchiveError> sectionError;
    // Ends as the index of the section that could not be added, or as the section count. If adding
    // fails at index 2, a malformed section at 1 or 2 is what gets reported, while one at 4 gives
    // way to the archive error. The check returns the section count when all are well-formed,
    // which the second condition below rules out.
    std::size_t added = 0;
    for (; added < sections.size(); ++added)
        if ((sectionError = add(documents[added], "OEBPS/" + sections[added].fileName, true))) break;
    // A section that failed to be added was checked first.
    if (const std::size_t malformed = firstMalformed.get(); malformed <= added && malformed < sections.size())
        return PackageError{PackageError::Kind::malformedSection, sections[malformed].fileName};
    if (sectionError) return *sectionError;
    // Pictures are already compressed.
    for (const Resource& resource : resources)
        if (auto error = writer.addEntry(resource.data, "OEBPS/" + resource.path, false)) return *error;
    // finish() can fail as well, so the error is looked for before the bytes are taken out; moving
    // them spares a copy of the whole book.
    auto finished = std::move(writer).finish();
    if (auto* error = std::get_if<ZIPArchiveWriter::ArchiveError>(&finished)) return *error;
    return std::get<ZIPArchiveWriter::Bytes>(std::move(finished));
}

}  // namespace sorvane::exporting
