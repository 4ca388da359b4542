#pragma once

#include "platform/files/FileResult.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace sorvane::preview::detail {

/// writeDocumentPicture with a hook that runs after a name has been chosen
/// and before the file is created under it, so that a test can take the name
/// in between as another writer would.
platform::FileResult<std::filesystem::path> writeDocumentPicture(
    std::string_view bytes, const std::filesystem::path& document,
    const std::function<void(const std::filesystem::path& chosen)>& beforeCreate);

}  // namespace sorvane::preview::detail
