#pragma once

#include "platform/files/FileResult.h"

#include <filesystem>
#include <string>

namespace sorvane::glimpsa {

/// The whole file as UTF-8 text. A file that cannot be read fails with the
/// read error; one whose bytes are not valid UTF-8 fails with an error of
/// kind `other` saying so. Any thread.
platform::FileResult<std::string> readPreviewText(const std::filesystem::path& file);

}  // namespace sorvane::glimpsa
