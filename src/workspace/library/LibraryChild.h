#pragma once

#include "workspace/library/LibraryFile.h"

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace sorvane::workspace {

struct LibraryChild;

/// One folder of the library tree; present only when a file lies below it.
struct LibraryFolder {
    /// Path relative to the library root, components joined by "/".
    std::string id;
    /// Last path component.
    std::string name;
    /// Subfolders first, then files, each group sorted by name.
    std::vector<LibraryChild> children;
    /// Files anywhere below this folder.
    std::ptrdiff_t totalCount = 0;

    bool operator==(const LibraryFolder& other) const;
};

/// A node of the tree: a folder or a file.
struct LibraryChild {
    std::variant<LibraryFolder, LibraryFile> node;

    const LibraryFolder* folder() const { return std::get_if<LibraryFolder>(&node); }
    const LibraryFile* file() const { return std::get_if<LibraryFile>(&node); }
    /// The payload's id.
    const std::string& id() const;

    bool operator==(const LibraryChild&) const = default;
};

std::size_t hashValue(const LibraryFolder& folder);
std::size_t hashValue(const LibraryChild& child);

}  // namespace sorvane::workspace

template <>
struct std::hash<sorvane::workspace::LibraryFolder> {
    std::size_t operator()(const sorvane::workspace::LibraryFolder& folder) const noexcept
    {
        return sorvane::workspace::hashValue(folder);
    }
};

template <>
struct std::hash<sorvane::workspace::LibraryChild> {
    std::size_t operator()(const sorvane::workspace::LibraryChild& child) const noexcept
    {
        return sorvane::workspace::hashValue(child);
    }
};
