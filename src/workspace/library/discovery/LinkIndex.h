#pragma once

#include "workspace/library/LibrarySnapshot.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sorvane::workspace {

/// A string hash that also takes views, so lookups need no copy of the key.
struct TransparentStringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

using FileIDTable = std::unordered_map<std::string, std::vector<std::string>, TransparentStringHash, std::equal_to<>>;

/// Lookup tables for resolving note links against one snapshot; built once
/// per snapshot by LibraryDiscovery::makeLinkIndex. Keys compare exactly
/// (case included); the order of ids within a list is not significant.
struct LinkIndex {
    /// The snapshot's files by id.
    LibraryFileMap files;
    /// Last path component without its last extension -> ids of every file
    /// (of any kind) with that stem.
    FileIDTable byStem;
    /// Last path component -> ids of every file with that name.
    FileIDTable byName;
    /// A path with a note extension and its "." removed -> the ids of the
    /// files at that path with each note extension: every extension tried
    /// for a wiki target in one lookup.
    FileIDTable byPathWithoutNoteExtension;
    /// The keys of `files` again, hashed: a pass resolves every link of the
    /// library, several paths each.
    std::unordered_set<std::string, TransparentStringHash, std::equal_to<>> ids;
};

}  // namespace sorvane::workspace
