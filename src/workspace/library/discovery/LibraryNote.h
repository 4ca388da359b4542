#pragma once

#include "workspace/library/LibraryFile.h"
#include "workspace/library/discovery/NoteLink.h"
#include "workspace/library/discovery/ReadingStatus.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// What discovery knows about one file of the library. Images, videos and
/// documents that were not analysed (`readError` set) keep the defaults in
/// every field but `file`. A plain value.
struct LibraryNote {
    LibraryFile file;
    /// Front-matter tags in order, duplicates kept.
    std::vector<std::string> tags;
    /// Front-matter "source" or "url"; empty when there is none.
    std::string source;
    ReadingStatus status = ReadingStatus::unread;
    /// The first 1200 characters of the body after the front matter.
    std::string excerpt;
    /// Topic terms of the file name, a space and the excerpt.
    std::set<std::string> topicTerms;
    /// The body's links as NoteLinkParser::links returns them; lines count
    /// from the first line after the front matter.
    std::vector<NoteLink> links;
    /// Why the document was not analysed: kNoteTooLargeMessage or
    /// kNoteUnreadableMessage; nothing otherwise.
    std::optional<std::string> readError;

    bool operator==(const LibraryNote&) const = default;
};

inline constexpr const char* kNoteTooLargeMessage = "文件超过 10 MB，未分析引用与属性。";
inline constexpr const char* kNoteUnreadableMessage = "无法读取文件，未分析引用与属性。";

/// Notes by file id.
using LibraryNoteMap = std::map<std::string, LibraryNote, std::less<>>;

}  // namespace sorvane::workspace
