#include "workspace/library/discovery/LibraryDiscovery.h"

#include "workspace/library/discovery/NoteLinkParser.h"
#include "workspace/library/discovery/TopicTerms.h"
#include "workspace/library/discovery/detail/NoteAnalysis.h"
#include "workspace/library/discovery/detail/TextPrefix.h"

#include "platform/files/FileReading.h"
#include "render/MarkdownHTMLFrontMatter.h"

#include <algorithm>

namespace sorvane::workspace {
namespace {

constexpr std::int64_t kMaxNoteBytes = 10 * 1024 * 1024;
constexpr std::size_t kExcerptCharacters = 1200;

void analyse(LibraryNote& note, std::string text, const std::stop_token& stop)
{
    const render::FrontmatterSplit split = render::splitFrontmatter(text);
    std::vector<render::FrontmatterEntry> rows;
    if (split.frontmatter) {
        rows = split.isTOML.value_or(false) ? render::parseTOMLFrontmatter(*split.frontmatter)
                                            : render::parseYAMLFrontmatter(*split.frontmatter);
    }
    detail::NoteAttributes attributes = detail::noteAttributes(rows);
    note.tags = std::move(attributes.tags);
    note.source = std::move(attributes.source);
    note.status = attributes.status;
    note.excerpt = std::string(detail::graphemePrefix(split.body, kExcerptCharacters));
    note.topicTerms = topicTerms(note.file.name + " " + note.excerpt);
    note.links = NoteLinkParser::links(split.body, stop);
}

LibraryNote readNote(const LibraryFile& file, const NoteFileReader& read, const std::stop_token& stop)
{
    LibraryNote note;
    note.file = file;
    if (file.kind != LibraryFileKind::document) return note;
    if (file.byteCount > kMaxNoteBytes) {
        note.readError = kNoteTooLargeMessage;
        return note;
    }
    platform::FileResult<std::string> bytes = read ? read(file.url) : platform::readWholeFile(file.url);
    if (!bytes) {
        note.readError = kNoteUnreadableMessage;
        return note;
    }
    analyse(note, detail::decodedNoteText(std::move(bytes.value())), stop);
    return note;
}

}  // namespace

LibraryDiscovery LibraryDiscovery::discover(const LibrarySnapshot& snapshot, const LibraryNoteMap& previous,
                                            std::stop_token stop, const NoteFileReader& read)
{
    LibraryDiscovery discovery;
    std::vector<LibraryFile> files;
    libraryFiles(snapshot.children, files);
    for (const LibraryFile& file : files) {
        if (stop.stop_requested()) return discovery;
        const auto earlier = previous.find(file.id);
        if (earlier != previous.end() && earlier->second.file == file && !earlier->second.readError) {
            discovery.notes.insert_or_assign(file.id, earlier->second);
            continue;
        }
        discovery.notes.insert_or_assign(file.id, readNote(file, read, stop));
    }
    const LinkIndex index = detail::linkTables(snapshot.filesByID);
    detail::buildLinkGraph(discovery, index, stop);
    return discovery;
}

std::size_t LibraryDiscovery::unreadableNoteCount() const
{
    return static_cast<std::size_t>(
        std::count_if(notes.begin(), notes.end(), [](const auto& entry) { return entry.second.readError.has_value(); }));
}

}  // namespace sorvane::workspace
