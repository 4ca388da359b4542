#pragma once

#include "workspace/library/discovery/LibraryDiscovery.h"
#include "workspace/library/discovery/ReadingStatus.h"

#include "render/MarkdownHTMLFrontMatter.h"

#include <stop_token>
#include <string>
#include <vector>

namespace sorvane::workspace::detail {

/// A note file's bytes as text: valid UTF-8 as it stands, anything else read
/// as ISO Latin-1 (every byte one character), which never fails.
std::string decodedNoteText(std::string bytes);

/// What a note's front matter says about it.
struct NoteAttributes {
    std::vector<std::string> tags;
    std::string source;
    ReadingStatus status = ReadingStatus::unread;
};

/// Tags from every "tags" row (key case ignored) in order; the first
/// "source" or "url" row; the first "status" or "reading_status" row.
NoteAttributes noteAttributes(const std::vector<render::FrontmatterEntry>& rows);

/// A LinkIndex of `files` without its copy of them: what resolveLink reads.
LinkIndex linkTables(const LibraryFileMap& files);

/// Fills `discovery.outgoing` and `incoming` from its notes; stops adding
/// (and sorts what it has) once a stop is requested.
void buildLinkGraph(LibraryDiscovery& discovery, const LinkIndex& index, const std::stop_token& stop);

}  // namespace sorvane::workspace::detail
