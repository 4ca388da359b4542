#pragma once

#include "editor/core/EditSessionDiskPort.h"

namespace sorvane::editor {

/// The real disk: reads through platform::readWholeFile, writes through
/// platform::writeFileAtomically (mode kept, a symbolic link's target
/// replaced, synced). Only when no temporary file can be made in the file's
/// folder is the file rewritten in place, without truncating it first, with
/// the room for a longer text taken before writing, and cut to length after
/// a complete write, so a failed write never leaves it shorter than the old
/// text and a full disk leaves it untouched.
class EditSessionFileDisk final : public EditSessionDiskPort {
public:
    platform::FileResult<std::string> read(const std::filesystem::path& file) override;
    bool exists(const std::filesystem::path& file) override;
    platform::FileStatus write(const std::filesystem::path& file, std::string_view bytes) override;
};

/// The in-place rewrite described above, for folders that take no new file.
platform::FileStatus rewriteFileInPlace(const std::filesystem::path& file, std::string_view bytes);

}  // namespace sorvane::editor
