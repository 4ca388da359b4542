/*
 * Turns a snapshot's file tree into notes and a link graph in one blocking pass. The tree is
 * flattened, and each file's note is either copied from the previous pass or built by reading and
 * analysing the file. Links are resolved only after that loop, against the snapshot's file table.
 * A failed read is recorded in its own note and the loop goes on.
 */
#include "workspace/library/discovery/LibraryDiscovery.h"

#include "workspace/library/discovery/NoteLinkParser.h"
#include "workspace/library/discovery/TopicTerms.h"
#include "workspace/library/discovery/detail/NoteAnalysis.h"
#include "workspace/library/discovery/detail/TextPrefix.h"

#include "platform/files/FileReading.h"
#include "platform/files/UniqueFd.h"
#include "render/MarkdownHTMLFrontMatter.h"

#include <algorithm>

#include <fcntl.h>

namespace sorvane::workspace {
namespace {

constexpr std::int64_t kMaxNoteBytes = 10 * 1024 * 1024;
constexpr std::size_t kExcerptCharacters = 1200;

void analyse(LibraryNote& note, std::string text, const std::stop_token& stop)
{
    const render::FrontmatterSplit split = render::splitFrontmatter(text);
    std::vector<render::FrontmatterEntry> rows;
    if (split.frontmatter) {
        // A split that does not say whether it is TOML is parsed as YAML.
        rows = split.isTOML.value_or(false) ? render::parseTOMLFrontmatter(*split.frontmatter)
                                            : render::parseYAMLFrontmatter(*split.frontmatter);
    }
    detail::NoteAttributes attributes = detail::noteAttributes(rows);
    note.tags = std::move(attributes.tags);
    note.source = std::move(attributes.source);
    note.status = attributes.status;
    note.excerpt = std::string(detail::graphemePrefix(split.body, kExcerptCharacters));
    // Needs the excerpt set just above: body text beyond it adds no topic terms, while the links
    // below come from the whole body.
    note.topicTerms = topicTerms(note.file.name + " " + note.excerpt);
    note.links = NoteLinkParser::links(split.body, stop);
}

// `root` is open on the snapshot's folder.
LibraryNote readNote(const LibraryFile& file, const platform::UniqueFd& root, const NoteFileReader& read,
                     const std::stop_token& stop)
{
    LibraryNote note;
    note.file = file;
    if (file.kind != LibraryFileKind::document) return note;
    // Judged by the size the scan recorded: 10,485,760 bytes is still read, 10,485,761 is not.
    if (file.byteCount > kMaxNoteBytes) {
        note.readError = kNoteTooLargeMessage;
        return note;
    }
    // By its id below the folder: the scan took no links, and a note or
    // folder swapped for one since then does not lead out of the library.
    platform::FileResult<std::string> bytes =
        read ? read(file.url) : platform::readWholeFileBeneath(root.get(), file.id);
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
    // Held open across the loop, so reads by id start from the same directory even if the folder
    // is renamed meanwhile.
    const platform::UniqueFd root(::open(snapshot.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const LibraryFile& file : files) {
        // Returning here skips the graph, so outgoing and incoming stay empty.
        if (stop.stop_requested()) return discovery;
        const auto earlier = previous.find(file.id);
        // A note with a read error is tried again even when its file is unchanged, since the cause
        // may have passed.
        if (earlier != previous.end() && earlier->second.file == file && !earlier->second.readError) {
            discovery.notes.insert_or_assign(file.id, earlier->second);
            continue;
        }
        discovery.notes.insert_or_assign(file.id, readNote(file, root, read, stop));
    }
    // Links of reused notes are resolved again too, because their targets may have appeared or
    // vanished since the last pass.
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
