#pragma once

#include "workspace/library/LibraryFile.h"
#include "workspace/search/SearchResponse.h"
#include "workspace/semantic/HybridSearchValues.h"
#include "workspace/state/WorkspaceMedia.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sorvane::workspace {

/// One row of the workspace search view. Rows are the same row when their
/// ids are equal.
struct SearchHitDisplay {
    /// The library file's id.
    std::string id;
    std::string title;
    std::string relativePath;
    /// document, image or video (never all).
    WorkspaceMedia kind = WorkspaceMedia::document;
    std::optional<std::string> snippet;
    /// Ranges of `snippet` to emphasise: (location, length) in UTF-16 units.
    std::vector<std::pair<std::int64_t, std::int64_t>> highlights;
    /// Seconds from the start of a video at which the match occurs.
    std::optional<double> videoSecond;
    LibraryDate modified = kDistantPast;

    bool operator==(const SearchHitDisplay& other) const { return id == other.id; }
};

/// The row of a keyword hit: an `other` record shows as a document.
SearchHitDisplay searchHitDisplay(const SearchHit& hit);
/// The row of a fused hit; without a second of its own, a video row starts
/// where its best semantic chunk does.
SearchHitDisplay searchHitDisplay(const HybridSearchHit& hit);
/// The row of a library file, without snippet.
SearchHitDisplay searchHitDisplay(const LibraryFile& file);

}  // namespace sorvane::workspace
