#pragma once

#include "platform/files/FileResult.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace sorvane::editor {

/// The file system as the edit session sees it. Main thread; blocking.
class EditSessionDiskPort {
public:
    virtual ~EditSessionDiskPort() = default;

    /// The file's raw bytes.
    virtual platform::FileResult<std::string> read(const std::filesystem::path& file) = 0;
    /// Whether something exists at the path (links followed).
    virtual bool exists(const std::filesystem::path& file) = 0;
    /// Replaces the file's contents with `bytes`, never leaving it half written.
    virtual platform::FileStatus write(const std::filesystem::path& file, std::string_view bytes) = 0;
};

}  // namespace sorvane::editor
