#pragma once

#include "workspace/library/LibraryDiffEvent.h"
#include "workspace/library/LibrarySnapshot.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// Turns the library folder into a snapshot and compares two snapshots.
/// Both operations touch no shared state and may run on any thread.
namespace LibraryScanner {

/// Lower-case extensions (no dot) of each kind; built once, thread-safe.
/// Documents use the application's one Markdown extension list.
const std::set<std::string, std::less<>>& documentExtensions();
const std::set<std::string, std::less<>>& imageExtensions();
const std::set<std::string, std::less<>>& videoExtensions();

/// The kind of a file name by its lower-cased last extension, or nothing.
std::optional<LibraryFileKind> kindForFileName(std::string_view fileName);

/// Limits the workspace scans with.
inline constexpr int kDefaultMaxFiles = 20000;
inline constexpr int kDefaultMaxDepth = 12;

/// Walks `root` (blocking, reads only the file system) and returns its
/// snapshot, or nothing when the root is not a readable folder. Hidden
/// entries, symbolic links, the skipped tool folders and anything that is
/// not a regular file are passed over; folders down to depth maxDepth - 1 are
/// entered, so files down to depth maxDepth are collected; the walk stops
/// after maxFiles known files and then marks the snapshot truncated if one
/// more remained. Unreadable entries never stop the walk.
std::optional<LibrarySnapshot> scan(const std::filesystem::path& root, int maxFiles = kDefaultMaxFiles,
                                    int maxDepth = kDefaultMaxDepth);

/// The changes from `oldFiles` (the previously published snapshot's files,
/// empty when there was none) to `newFiles`: renames first, then at most one
/// added, one changed and one removed event. A disappeared file and a new
/// one are paired as a rename only when their file identity matches and so
/// does their birth time (or, where either lacks one, their size and
/// modification time). Empty when nothing changed.
std::vector<LibraryDiffEvent> diff(const LibraryFileMap& oldFiles, const LibraryFileMap& newFiles);

}  // namespace LibraryScanner

}  // namespace sorvane::workspace
