#pragma once

#include "workspace/library/LibrarySnapshot.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sorvane::workspace {

/// A string hash that also takes views, so lookups need no copy of the key.
/// Deliberately not noexcept: libstdc++ then keeps each key's hash in its
/// node, so a lookup does not hash again every key it passes in a bucket.
struct TransparentStringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

using FileIDTable = std::unordered_map<std::string, std::vector<std::string>, TransparentStringHash, std::equal_to<>>;

/// Lookup tables for resolving note links against one snapshot; built once
/// per snapshot by LibraryDiscovery::makeLinkIndex. Keys compare exactly
/// (case included; see `canonical` for the Unicode forms of one name); the
/// order of ids within a list is not significant.
struct LinkIndex {
    /// The snapshot's files by id.
    LibraryFileMap files;
    /// Last path component without its last extension -> ids of every file
    /// (of any kind) with that stem.
    FileIDTable byStem;
    /// Last path component -> ids of every file with that name.
    FileIDTable byName;

    /// What a path lookup asks of one path, in one hashed lookup.
    struct PathEntry {
        /// A file has this id.
        bool isFile = false;
        /// How many files are at this path with a note extension (and its
        /// "." removed), and the last of them; only one is a result.
        std::size_t withNoteExtensionCount = 0;
        std::string withNoteExtension;
        bool operator==(const PathEntry&) const = default;
    };
    /// The entry of every id and of every id without its note extension.
    std::unordered_map<std::string, PathEntry, TransparentStringHash, std::equal_to<>> paths;

    /// What the name lookup of a wiki target finds: the byName list when
    /// there is one, else the byStem list, as its size and last id.
    struct NameEntry {
        std::size_t count = 0;
        std::string id;
        bool operator==(const NameEntry&) const = default;
    };
    std::unordered_map<std::string, NameEntry, TransparentStringHash, std::equal_to<>> names;

    /// A name may be spelled with precomposed letters (NFC, as typed) or
    /// with base letters and combining marks (NFD, as copied from a Mac).
    /// When an exact lookup finds nothing, the link is looked up again in
    /// NFC: in these tables when the NFC form is the same for every id, else
    /// in `canonical`, tables over the NFC forms of the ids, whose results
    /// `canonicalIDs` turns back into ids (an NFC form that two ids share
    /// maps to the empty string). Ids that are not UTF-8 keep their bytes.
    std::shared_ptr<const LinkIndex> canonical;
    std::unordered_map<std::string, std::string, TransparentStringHash, std::equal_to<>> canonicalIDs;
};

}  // namespace sorvane::workspace
