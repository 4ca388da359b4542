#pragma once

#include "platform/files/FileResult.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace sorvane::platform {

/// The most readWholeFile() reads unless told otherwise: far above any note,
/// settings file or page library, far below what would exhaust memory.
inline constexpr std::uint64_t kWholeFileReadLimit = std::uint64_t{128} << 20;

/// The whole contents of `path` as raw bytes (no text decoding). Only a
/// regular file is read (symbolic links followed): a FIFO, socket or device
/// fails with notARegularFile without waiting for a writer, a folder with
/// isADirectory; a file of more than `limit` bytes, or one that grows past it
/// while being read, fails with tooLarge. Other failures: notFound,
/// permissionDenied, ... Any thread; blocking on disk I/O only.
FileResult<std::string> readWholeFile(const std::filesystem::path& path, std::uint64_t limit = kWholeFileReadLimit);

/// As readWholeFile(), of `relative` below the folder `folder` is open on,
/// opened with openFileBeneath(): a symbolic link anywhere on the way, or a
/// path leading above the folder, fails (as `other`, with errno ELOOP or
/// EXDEV), so a file or folder swapped for a link after it was listed leads
/// nowhere else. Messages name `relative`. Any thread.
FileResult<std::string> readWholeFileBeneath(int folder, const std::filesystem::path& relative,
                                             std::uint64_t limit = kWholeFileReadLimit);

/// At most the first `limit` bytes of `path`, a regular file as for
/// readWholeFile() (a FIFO, socket or device fails with notARegularFile
/// without waiting for a writer, a folder with isADirectory); a longer file
/// is cut at `limit`, never refused. Any thread; blocking on disk I/O only.
FileResult<std::string> readFilePrefix(const std::filesystem::path& path, std::uint64_t limit);

}  // namespace sorvane::platform
