/*
 * Turns keyword hits, fused hits and plain library files into the one row type the search view
 * shows. Both hit types pass through the same template, and the fused overload then fills in a
 * missing video position.
 */
#include "workspace/state/SearchHitDisplay.h"

namespace sorvane::workspace {

namespace {

WorkspaceMedia rowKind(SearchRecordKind kind)
{
    switch (kind) {
    case SearchRecordKind::image: return WorkspaceMedia::image;
    case SearchRecordKind::video: return WorkspaceMedia::video;
    case SearchRecordKind::document:
    case SearchRecordKind::other: return WorkspaceMedia::document;
    }
    // Reached only by a value outside the enumerators; without a `default` label compilers can
    // warn when a new kind is left unhandled.
    return WorkspaceMedia::document;
}

LibraryDate libraryDate(SearchTime time)
{
    return LibraryDate(std::chrono::duration_cast<LibraryDate::duration>(time.time_since_epoch()));
}

template <class Hit>
SearchHitDisplay rowOf(const Hit& hit)
{
    SearchHitDisplay row;
    row.id = hit.recordID;
    row.title = hit.title;
    row.relativePath = hit.relativePath;
    row.kind = rowKind(hit.kind);
    if (hit.snippet) {
        row.snippet = hit.snippet->text;
        for (const auto& range : hit.snippet->highlightRanges) {
            row.highlights.emplace_back(range.utf16Offset, range.utf16Length);
        }
    }
    row.videoSecond = hit.videoSecond;
    row.modified = libraryDate(hit.modifiedAt);
    return row;
}

}  // namespace

SearchHitDisplay searchHitDisplay(const SearchHit& hit) { return rowOf(hit); }

SearchHitDisplay searchHitDisplay(const HybridSearchHit& hit)
{
    auto row = rowOf(hit);
    // Tests presence, not value: a hit at second 0.0 keeps it even when its chunk starts at 42.0.
    if (!row.videoSecond && hit.semanticChunk) row.videoSecond = hit.semanticChunk->startSecond;
    return row;
}

SearchHitDisplay searchHitDisplay(const LibraryFile& file)
{
    SearchHitDisplay row;
    row.id = file.id;
    row.title = file.name;
    // A library file's id doubles as its relative path.
    row.relativePath = file.id;
    row.kind = workspaceMedia(file.kind);
    row.modified = file.modified;
    return row;
}

}  // namespace sorvane::workspace
