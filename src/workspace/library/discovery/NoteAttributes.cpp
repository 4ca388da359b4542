/*
 * Reads a note's tags, source and reading status from its frontmatter rows. Keys are compared in
 * lower case and rows are taken in order: tags add up over all matching rows, while the first
 * matching row settles the source and likewise the status.
 */
#include "workspace/library/discovery/detail/NoteAnalysis.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace sorvane::workspace::detail {
namespace {

std::string lowercased(std::string_view text)
{
    bool ascii = true;
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // One byte outside ASCII drops the lowered copy and starts again from `text` through ICU.
    if (ascii) return out;
    icu::UnicodeString wide = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result the same whatever language the system uses; Turkish rules,
    // for one, lower "I" differently.
    wide.toLower(icu::Locale::getRoot());
    out.clear();
    wide.toUTF8String(out);
    return out;
}

// Unicode white space (line breaks included) off both ends, then "#".
std::string trimmedTag(std::string_view item)
{
    const icu::UnicodeString wide =
        icu::UnicodeString::fromUTF8(icu::StringPiece(item.data(), static_cast<int32_t>(item.size())));
    int32_t begin = 0;
    int32_t end = wide.length();
    while (begin < end && u_isUWhiteSpace(wide.char32At(begin))) begin += U16_LENGTH(wide.char32At(begin));
    while (end > begin && u_isUWhiteSpace(wide.char32At(end - 1))) end -= U16_LENGTH(wide.char32At(end - 1));
    while (begin < end && wide.charAt(begin) == u'#') ++begin;
    while (end > begin && wide.charAt(end - 1) == u'#') --end;
    std::string out;
    wide.tempSubStringBetween(begin, end).toUTF8String(out);
    return out;
}

}  // namespace

NoteAttributes noteAttributes(const std::vector<render::FrontmatterEntry>& rows)
{
    NoteAttributes attributes;
    bool sourceSeen = false;
    bool statusSeen = false;
    for (const auto& row : rows) {
        const std::string key = lowercased(row.key);
        if (key == "tags") {
            if (row.items) {
                for (const auto& item : *row.items) attributes.tags.push_back(trimmedTag(item));
            } else {
                std::string_view rest = row.value;
                while (true) {
                    const std::size_t comma = rest.find(',');
                    const std::string_view piece = rest.substr(0, comma);
                    // "a,,b" gives two tags; the test is on the piece before trimming.
                    if (!piece.empty()) attributes.tags.push_back(trimmedTag(piece));
                    if (comma == std::string_view::npos) break;
                    rest.remove_prefix(comma + 1);
                }
            }
        } else if ((key == "source" || key == "url") && !sourceSeen) {
            // Set even for an empty value, so a later "url" row cannot replace an earlier "source"
            // row.
            sourceSeen = true;
            attributes.source = row.value;
        } else if ((key == "status" || key == "reading_status") && !statusSeen) {
            // An unknown value also uses up the one chance: the status keeps its default and later
            // status rows are ignored.
            statusSeen = true;
            const std::string value = lowercased(row.value);
            if (value == "read" || value == "done" || value == "已读") {
                attributes.status = ReadingStatus::read;
            } else if (value == "reading" || value == "在读") {
                attributes.status = ReadingStatus::reading;
            }
        }
    }
    return attributes;
}

}  // namespace sorvane::workspace::detail
