#pragma once

#include "workspace/library/LibrarySnapshot.h"

#include <map>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// Lookup tables for resolving note links against one snapshot; built once
/// per snapshot by LibraryDiscovery::makeLinkIndex. Keys compare exactly
/// (case included); the order of ids within a list is not significant.
struct LinkIndex {
    /// The snapshot's files by id.
    LibraryFileMap files;
    /// Last path component without its last extension -> ids of every file
    /// (of any kind) with that stem.
    std::map<std::string, std::vector<std::string>, std::less<>> byStem;
    /// Last path component -> ids of every file with that name.
    std::map<std::string, std::vector<std::string>, std::less<>> byName;
};

}  // namespace sorvane::workspace
