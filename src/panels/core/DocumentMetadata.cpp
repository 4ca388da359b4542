/*
 * Computes the inspector's facts about a Markdown document from its source text and, when there is
 * a path, from the file system. makeDocumentMetadata() first repairs the UTF-8, then parses the
 * front matter and takes the remaining body from metadataBody(). The counts are all taken over
 * that body, so front matter never adds to them. Lines and headings come from one pass over the
 * newline characters, links and images from plain substring counts. No state is kept between
 * calls.
 */
#include "panels/core/DocumentMetadata.h"

#include "panels/core/WordSplitting.h"
#include "platform/files/FileTimes.h"
#include "platform/l10n/Localization.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf8.h"

#include <sys/stat.h>
#include <unicode/uchar.h>

namespace sorvane::panels {
namespace {

/// Lines split at LF, CR or CR LF with the terminators dropped, no empty
/// piece after a final break: the body's lines after front matter.
std::vector<std::string_view> linesDroppingTerminators(std::string_view text)
{
    // The pieces are views into the argument, so the text must outlive them.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        // Skips the LF of a CR LF pair so that it does not yield an empty line. For "a\r\nb\n" the
        // result is "a" and "b".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

/// The length of the newline character at `at` (U+000A to U+000D, U+0085,
/// U+2028, U+2029), else 0. Each is a separator of its own.
std::size_t newlineLength(std::string_view text, std::size_t at)
{
    // The caller must pass a position inside the text. The longer forms check the remaining length
    // before they read further bytes.
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x0A && c <= 0x0D) return 1;
    if (c == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85) return 2;
    if (c == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80) {
        const auto d = static_cast<unsigned char>(text[at + 2]);
        if (d == 0xA8 || d == 0xA9) return 3;
    }
    return 0;
}

bool isSpaceOrTab(char32_t scalar)
{
    // The space separator category also takes in characters such as the no-break space, but no
    // line breaks.
    return scalar == U'\t' || u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
}

bool startsWithNumberSignAfterTrim(std::string_view line)
{
    // Decodes whole scalars, since a space can take several bytes, and moves the offset only past
    // accepted ones. "  ## Title" passes, and so does "#tag", because nothing is required after
    // the sign.
    std::size_t offset = 0;
    while (offset < line.size()) {
        std::size_t next = offset;
        const char32_t scalar = platform::decodeUtf8(line, next);
        if (!isSpaceOrTab(scalar)) break;
        offset = next;
    }
    // Only a line that is nothing but spaces and tabs has no "#" after the
    // leading trim; trailing spaces do not matter for a prefix test.
    return offset < line.size() && line[offset] == '#';
}

std::int64_t occurrences(std::string_view text, std::string_view needle)
{
    // Matches do not overlap. The needle must not be empty, as the search moves on by its length.
    std::int64_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

}  // namespace

std::string metadataBody(std::string_view markdown)
{
    const auto split = render::splitFrontmatter(markdown);
    if (!split.frontmatter) return std::string(markdown);
    std::string body;
    bool first = true;
    for (auto line : linesDroppingTerminators(split.body)) {
        // A flag is used rather than a test for an empty body, so that a leading blank line
        // survives: the lines "" and "x" become "\nx".
        if (!first) body += '\n';
        body += line;
        first = false;
    }
    return body;
}

DocumentMetadata makeDocumentMetadata(const std::optional<std::filesystem::path>& fileURL, std::string_view markdown)
{
    DocumentMetadata metadata;
    metadata.fileURL = fileURL;
    metadata.fileName = fileURL ? fileURL->filename().string()
                                : platform::localized("Untitled", "Inspector file name when no document is open");

    // Sanitizing comes first so that the front matter, the body and the counts all see the same
    // well-formed text.
    const std::string text = platform::sanitizeUtf8(markdown);
    const auto split = render::splitFrontmatter(text);
    if (split.frontmatter) {
        // Front matter whose kind is not stated is parsed as YAML.
        metadata.frontmatter = split.isTOML.value_or(false) ? render::parseTOMLFrontmatter(*split.frontmatter)
                                                            : render::parseYAMLFrontmatter(*split.frontmatter);
    }
    const std::string body = metadataBody(text);

    metadata.characterCount = static_cast<std::int64_t>(platform::graphemeCount(body));
    metadata.wordCount = static_cast<std::int64_t>(splitOnWhitespace(body).size());
    // An empty body has zero lines. Any other has one more line than it has newline characters:
    // "a\nb" contains one and counts as 2.
    if (!body.empty()) {
        std::size_t start = 0;
        for (std::size_t i = 0; i < body.size();) {
            const std::size_t length = newlineLength(body, i);
            if (length == 0) {
                ++i;
                continue;
            }
            ++metadata.lineCount;
            if (startsWithNumberSignAfterTrim(std::string_view(body).substr(start, i - start))) ++metadata.headingCount;
            i += length;
            start = i;
        }
        ++metadata.lineCount;
        // No separator follows the last line, so its heading test has to happen after the loop.
        if (startsWithNumberSignAfterTrim(std::string_view(body).substr(start))) ++metadata.headingCount;
    }
    metadata.imageCount = occurrences(body, "![");
    // An image also contains "](", so images are subtracted: "[a](b) ![c](d)" has two "](" and one
    // "![", which leaves 1 link. An unfinished "![x" alone would give -1, hence the floor of zero.
    metadata.linkCount = std::max<std::int64_t>(0, occurrences(body, "](") - metadata.imageCount);

    if (fileURL) {
        struct stat info {};
        if (::stat(fileURL->c_str(), &info) == 0) {
            // Left out when the date is past what a time point holds.
            metadata.modifiedDate = platform::fileTimePoint(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
            metadata.fileSize = static_cast<std::int64_t>(info.st_size);
        }
    }
    return metadata;
}

}  // namespace sorvane::panels
