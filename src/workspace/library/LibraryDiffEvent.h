#pragma once

#include "workspace/library/LibraryFile.h"

#include <string>
#include <variant>
#include <vector>

namespace sorvane::workspace {

/// One change between two consecutive snapshots.
struct LibraryDiffEvent {
    /// New files, with their values in the new snapshot.
    struct Added {
        std::vector<LibraryFile> files;
        bool operator==(const Added&) const = default;
    };
    /// Files in both snapshots whose size, dates or identity differ, with their new values.
    struct Changed {
        std::vector<LibraryFile> files;
        bool operator==(const Changed&) const = default;
    };
    /// Ids of files that are gone.
    struct Removed {
        std::vector<std::string> ids;
        bool operator==(const Removed&) const = default;
    };
    /// One file whose name or folder changed.
    struct Renamed {
        std::string from;
        std::string to;
        bool operator==(const Renamed&) const = default;
    };

    std::variant<Added, Changed, Removed, Renamed> value;

    bool operator==(const LibraryDiffEvent&) const = default;
};

}  // namespace sorvane::workspace
