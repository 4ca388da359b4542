#pragma once

#include "workspace/library/ReadingPosition.h"

#include <optional>
#include <string>

namespace sorvane::workspace {

/// One entry of the reader's visit history. A plain value, identified by `id`.
struct ReadingVisit {
    /// Upper-case random UUID text, made with the visit.
    std::string id;
    std::string fileID;
    /// Where the reader was during this visit, once known.
    std::optional<ReadingPosition> position;
    /// When the visit was recorded, in seconds since 2001 (ReferenceDate.h).
    double date = 0;

    bool operator==(const ReadingVisit&) const = default;
};

}  // namespace sorvane::workspace
