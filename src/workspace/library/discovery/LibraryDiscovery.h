#pragma once

#include "workspace/library/LibrarySnapshot.h"
#include "workspace/library/discovery/LibraryNote.h"
#include "workspace/library/discovery/LinkIndex.h"
#include "workspace/library/discovery/NoteLink.h"

#include "platform/files/FileResult.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace {

/// Reads a whole file as raw bytes; platform::readWholeFile unless a test
/// counts or fails reads. Called from the thread that runs the pass.
using NoteFileReader = std::function<platform::FileResult<std::string>(const std::filesystem::path&)>;

/// The notes of one library and their link graph: the result of one
/// discovery pass, an immutable value once made. An empty value stands for
/// a library with nothing discovered yet.
struct LibraryDiscovery {
    using LinkMap = std::map<std::string, std::vector<ResolvedNoteLink>, std::less<>>;

    /// One note for every file of the snapshot, by file id.
    LibraryNoteMap notes;
    /// For a note's id: its local links (resolved or broken) in link order.
    /// Links to a heading of the same note ("#..."), to "//..." and to
    /// addresses with a scheme are left out; a note without others has no
    /// entry.
    LinkMap outgoing;
    /// For a file's id: the links of other notes that resolve to it, by
    /// source id (ordinal order of the NFC form) and then line, stable. A
    /// file no other note links to has no entry.
    LinkMap incoming;

    bool operator==(const LibraryDiscovery&) const = default;

    // ---- A pass ---------------------------------------------------------------

    /// Reads the snapshot's documents and builds their notes and the graph.
    /// Blocking; run it on a background thread: it only reads files and
    /// touches no shared state. A note of `previous` (the notes of the last
    /// published pass) is kept as it is when its file is equal in every
    /// field and it has no read error, so unchanged files are not opened.
    /// Documents over 10,485,760 bytes are not read; a file that cannot be
    /// read gets a read error, never a failed pass. Bytes that are not UTF-8
    /// are read as ISO Latin-1. `stop` is checked before every file, parse
    /// node and wiki match and before each note's links in the graph; once a
    /// stop is requested the pass returns early with an incomplete result,
    /// which the caller drops.
    static LibraryDiscovery discover(const LibrarySnapshot& snapshot, const LibraryNoteMap& previous,
                                     std::stop_token stop = {}, const NoteFileReader& read = {});

    /// The number of notes with a read error.
    std::size_t unreadableNoteCount() const;

    // ---- Links ----------------------------------------------------------------

    /// The extensions tried, in order, for a wiki target named without one:
    /// the application's Markdown extensions, so every document the scanner
    /// lists can be reached.
    static const std::array<std::string_view, 6>& noteExtensions();

    /// The lookup tables for `files` (a snapshot's filesByID).
    static LinkIndex makeLinkIndex(const LibraryFileMap& files);

    /// The file id `destination`, a link in the note `sourceID`, points at,
    /// or nothing. Addresses with a scheme and "//..." give nothing; the
    /// part before "#" is percent-decoded when it can be; a bare fragment is
    /// the note itself; "/..." gives nothing. Markdown links count from the
    /// note's folder; wiki links try the library root first, then the
    /// note's folder (each also with the note extensions), then a unique
    /// file name or stem when the target has no "/".
    static std::optional<std::string> resolveLink(std::string_view destination, std::string_view sourceID, bool wiki,
                                                  const LinkIndex& index);

    /// The id of the file at a "/"-separated relative path (".", ".." and
    /// empty components resolved; a path that leaves the library gives
    /// nothing), or with `tryExtensions` of the one existing name among the
    /// path with each note extension. Nothing for a path that begins with
    /// "/" or when none or several names exist.
    static std::optional<std::string> resolvePath(std::string_view path, const LibraryFileMap& files,
                                                  bool tryExtensions);
};

}  // namespace sorvane::workspace
