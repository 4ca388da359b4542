#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace sorvane::workspace {

/// One link found in a note body: an ordinary Markdown link or a
/// double-bracket wiki link. A plain value.
struct NoteLink {
    /// Position in the note's sorted link list; 0 straight out of a scan.
    std::ptrdiff_t occurrence = 0;
    /// Markdown: the destination as parsed (not decoded, fragment kept).
    /// Wiki: the target, trimmed of spaces and tabs.
    std::string destination;
    /// Markdown: the plain text of the link's content. Wiki: the text after
    /// the first "|", untrimmed, else the trimmed target.
    std::string label;
    /// The first 400 characters (grapheme clusters) of the line the link
    /// starts on.
    std::string context;
    /// 1-based line within the scanned text (for a note: within its body).
    std::ptrdiff_t line = 0;
    bool wiki = false;

    /// "<line>:<occurrence>:<destination>", e.g. "12:3:notes/a.md".
    std::string id() const;

    bool operator==(const NoteLink&) const = default;
};

/// One edge of the library's link graph.
struct ResolvedNoteLink {
    /// File id of the note that holds the link.
    std::string sourceID;
    /// File id the link resolves to; nothing for a broken link.
    std::optional<std::string> targetID;
    NoteLink link;

    /// "<sourceID>:" followed by the link's id.
    std::string id() const;

    bool operator==(const ResolvedNoteLink&) const = default;
};

std::size_t hashValue(const NoteLink& link);

}  // namespace sorvane::workspace

template <>
struct std::hash<sorvane::workspace::NoteLink> {
    std::size_t operator()(const sorvane::workspace::NoteLink& link) const noexcept
    {
        return sorvane::workspace::hashValue(link);
    }
};
