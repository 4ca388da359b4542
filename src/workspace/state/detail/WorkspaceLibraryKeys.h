#pragma once

#include <chrono>
#include <string>

namespace sorvane::workspace::detail {

/// The per-library key of `prefix` ("Workspace.reading.v1." or
/// "Workspace.organization.v1."): the prefix and the standard Base64 text
/// (padded, one line) of the root path's bytes.
std::string libraryKey(const std::string& prefix, const std::string& rootPath);

/// Where an undecodable stored value of `key` is kept aside:
/// `key` + ".corrupt-" + the UTC time as yyyyMMdd-HHmmss.
std::string corruptCopyKey(const std::string& key, std::chrono::system_clock::time_point now);

}  // namespace sorvane::workspace::detail
