#pragma once

#include "platform/files/FileResult.h"

#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace sorvane::platform {

// Whole-file writes that a reader never sees half done, and that survive a
// crash either as the old or as the new contents. All functions may be called
// from any thread; they block on disk I/O (including fsync), so keep them off
// the main thread for large files.

/// Replaces `target` with `bytes`: writes a temporary file in the same folder,
/// syncs it, renames it over the target and syncs the folder. The new file
/// keeps the mode of an existing target, else gets `newFileMode` exactly (the
/// umask is not applied). A symbolic link as target is followed, so the link
/// stays and the file it names is replaced. On failure the target is
/// unchanged and no temporary file is left behind.
FileStatus writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, mode_t newFileMode = 0600);

/// Publishes `bytes` as `target` only when nothing exists at that name: the
/// data is written and synced under a temporary name first, then moved into
/// place with a rename that never replaces, so the file appears complete or
/// not at all. Fails with alreadyExists (the existing entry is untouched) when
/// the name is taken, also by a dangling symbolic link. Mode as given exactly.
FileStatus writeNewFile(const std::filesystem::path& target, std::string_view bytes, mode_t mode = 0600);

/// Where a whole-file write of `target` lands: the file a symbolic link at
/// `target` names, else `target` itself (a dangling link is replaced).
std::filesystem::path writeTargetOf(const std::filesystem::path& target);

/// A path beside `target` for a temporary file of it: "." + the target's
/// name + `suffix`, the name shortened (between characters) where the whole
/// would pass the longest name the folder takes.
std::filesystem::path temporaryPathBeside(const std::filesystem::path& target, std::string_view suffix);

/// Renames `from` to `to` unless `to` exists (alreadyExists then, nothing
/// moved). Both must lie on one file system.
FileStatus renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace sorvane::platform
