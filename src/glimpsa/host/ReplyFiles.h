#pragma once

#include "glimpsa/plugin/glimpsa.h"
#include "platform/files/FileResult.h"

#include <filesystem>

namespace sorvane::glimpsa::host {

/// Writes a data reply into `folder` (created when missing): the page as
/// index.html and each attachment under its identifier. Each file is
/// written atomically; the first failure stops and is returned.
platform::FileStatus writeReplyFiles(const GlimpsaReply& reply, const std::filesystem::path& folder);

}  // namespace sorvane::glimpsa::host
