#pragma once

#include "workspace/library/LibraryChild.h"
#include "workspace/library/LibraryFile.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// Files of a snapshot by id.
using LibraryFileMap = std::map<std::string, LibraryFile, std::less<>>;

/// The library folder as one scan saw it: an immutable tree plus a map of its
/// files. Every file of the tree is in `filesByID` under its own id; folders
/// exist only above files; counts add up; a file's url is `root` joined with
/// its id. A plain value, safe to hand between threads.
struct LibrarySnapshot {
    std::filesystem::path root;
    std::string rootName;
    /// Top level: folders first, then files, each group sorted.
    std::vector<LibraryChild> children;
    LibraryFileMap filesByID;
    std::ptrdiff_t totalCount = 0;
    /// The scan stopped at its file limit with at least one more known file left.
    bool isTruncated = false;

    bool operator==(const LibrarySnapshot&) const = default;
};

/// Appends every file of the tree to `files` in tree order: within a folder,
/// the files of its subfolders (in their order) come before its own files.
/// Nothing is removed from `files` first.
void libraryFiles(const std::vector<LibraryChild>& children, std::vector<LibraryFile>& files);

}  // namespace sorvane::workspace
