#pragma once

#include "workspace/library/LibraryFileKind.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace sorvane::workspace {

/// Points in time of the library model (file-system precision).
using LibraryDate = std::chrono::system_clock::time_point;

/// The date that stands for "unknown": earlier than any real file time.
inline constexpr LibraryDate kDistantPast = LibraryDate::min();

/// One file of the library as a scan saw it. A plain value.
struct LibraryFile {
    /// Path relative to the library root, components joined by "/".
    std::string id;
    /// Absolute, lexically normal path of the file.
    std::filesystem::path url;
    /// Display name: a document's file name without its last extension; an
    /// image's or video's whole file name.
    std::string name;
    LibraryFileKind kind = LibraryFileKind::document;
    /// Size in bytes; 0 when unknown.
    std::int64_t byteCount = 0;
    /// Content modification time; kDistantPast when unknown.
    LibraryDate modified = kDistantPast;
    /// Modification time of the document's summary side file, when it has one.
    std::optional<LibraryDate> summaryModified;
    /// Identity of the file on its file system (device and inode together),
    /// kept across renames and moves within one volume; 0 when unknown.
    std::uint64_t fileID = 0;
    /// Birth time of the file where the file system records one. Inode
    /// numbers are reused at once on Linux file systems, so a rename is only
    /// believed when this (or, without it, size and modification time) also
    /// matches.
    std::optional<LibraryDate> created;

    bool operator==(const LibraryFile&) const = default;
};

std::size_t hashValue(const LibraryFile& file);

}  // namespace sorvane::workspace

template <>
struct std::hash<sorvane::workspace::LibraryFile> {
    std::size_t operator()(const sorvane::workspace::LibraryFile& file) const noexcept
    {
        return sorvane::workspace::hashValue(file);
    }
};
