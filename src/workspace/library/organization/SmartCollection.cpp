/*
 * Tests a note against a collection's filters and puts files in list order. An unset filter is
 * skipped, and the first one that fails ends the test. The keyword comes last because it alone
 * needs a text joined from the note's whole source.
 */
#include "workspace/library/organization/SmartCollection.h"

#include "platform/text/LocalizedStandardOrder.h"
#include "platform/text/Utf8.h"
#include "workspace/library/detail/CanonicalOrder.h"
#include "workspace/library/organization/detail/LocaleText.h"

#include <algorithm>
#include <chrono>

namespace sorvane::workspace {
namespace {

// With "/ " as the characters, " /papers/ " gives "papers" and "//" gives an empty view, which the
// filters take as unset.
std::string_view trimmedOf(std::string_view text, std::string_view characters)
{
    const auto begin = text.find_first_not_of(characters);
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(characters);
    return text.substr(begin, end - begin + 1);
}

// now - days, or the clock's earliest time when that lies before it.
LibraryDate cutOff(LibraryDate now, std::int64_t days)
{
    using std::chrono::seconds;
    constexpr std::int64_t kSecondsPerDay = 86'400;
    const auto secondsOf = [](LibraryDate date) {
        return std::chrono::duration_cast<seconds>(date.time_since_epoch()).count();
    };
    // One second of margin: the clock's earliest time is not a whole second.
    const std::int64_t available = secondsOf(now) - secondsOf(LibraryDate::min()) - 1;
    // Comparing in days before multiplying keeps days * kSecondsPerDay from overflowing for huge
    // values. With 200,000 seconds available the quotient is 2, so 2 days are subtracted and 3
    // give the earliest time.
    if (days > available / kSecondsPerDay) return LibraryDate::min();
    return now - seconds(days * kSecondsPerDay);
}

bool startsWithFolder(std::string_view id, std::string_view folder)
{
    // The slash keeps "notes" from matching "notes-old/a.md". The size test comes first so that
    // id[folder.size()] exists.
    return id.size() > folder.size() && id.starts_with(folder) && id[folder.size()] == '/';
}

// Whether the file lies below the folder; a folder name typed with
// precomposed accents also names a folder whose name is decomposed (as
// folders copied from a Mac are), and the other way round.
bool isInFolder(std::string_view id, std::string_view folder)
{
    if (startsWithFolder(id, folder)) return true;
    // Normalization leaves ASCII unchanged, so the byte comparison above has already decided.
    if (platform::isASCII(id) && platform::isASCII(folder)) return false;
    return startsWithFolder(detail::canonicalForm(id), detail::canonicalForm(folder));
}

// Line feeds keep the parts apart, so a last tag "art" before a source starting with "icle" does
// not match "article".
std::string searchableText(const LibraryNote& note, std::string_view summary)
{
    std::string text = note.file.id;
    text += '\n';
    text += summary;
    text += '\n';
    for (std::size_t i = 0; i < note.tags.size(); ++i) {
        if (i > 0) text += ' ';
        text += note.tags[i];
    }
    text += '\n';
    text += note.source;
    return text;
}

}  // namespace

bool SmartCollection::matches(const LibraryNote& note, std::string_view summary, ReadingStatus effectiveStatus,
                              LibraryDate now) const
{
    if (!kind.empty() && kind != rawValue(note.file.kind)) return false;
    if (!status.empty() && status != rawValue(effectiveStatus)) return false;

    const std::string_view folderFilter = trimmedOf(folder, "/ ");
    if (!folderFilter.empty()) {
        if (!isInFolder(note.file.id, folderFilter)) return false;
    }

    // White space goes first, since a space before the "#" would stop the second trim: " #ai "
    // becomes "#ai", then "ai".
    const std::string_view tagFilter = trimmedOf(detail::trimmedWhiteSpace(tag), "#");
    if (!tagFilter.empty() && std::none_of(note.tags.begin(), note.tags.end(), [&](const std::string& noteTag) {
            return detail::equalIgnoringCase(noteTag, tagFilter);
        })) {
        return false;
    }

    if (recentDays > 0 && note.file.modified < cutOff(now, recentDays)) return false;

    const std::string_view keywordFilter = detail::trimmedWhiteSpace(keyword);
    // This has to return before the search, which reports an empty pattern as not contained.
    if (keywordFilter.empty()) return true;
    return detail::containsIgnoringCaseAndDiacritics(searchableText(note, summary), keywordFilter);
}

std::vector<LibraryFile> SmartCollection::listOrder(std::vector<LibraryFile> files) const
{
    const auto& collator = platform::LocalizedStandardOrder::shared();
    if (newestFirst) {
        std::stable_sort(files.begin(), files.end(), [&](const LibraryFile& a, const LibraryFile& b) {
            if (a.modified != b.modified) return a.modified > b.modified;
            return collator.less(a.id, b.id);
        });
    } else {
        std::stable_sort(files.begin(), files.end(),
                         [&](const LibraryFile& a, const LibraryFile& b) { return collator.less(a.id, b.id); });
    }
    return files;
}

}  // namespace sorvane::workspace
