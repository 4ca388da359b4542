#pragma once

#include <string>
#include <string_view>

namespace sorvane::workspace::detail {

/// The user-defaults key of one library's stored data: `prefix` followed by
/// the standard Base64 text (with "=" padding, no line breaks) of the bytes
/// of the library root's standardized path.
std::string libraryStorageKey(std::string_view prefix, std::string_view rootPath);

inline constexpr std::string_view kReadingMemoryKeyPrefix = "Workspace.reading.v1.";
inline constexpr std::string_view kOrganizationKeyPrefix = "Workspace.organization.v1.";

}  // namespace sorvane::workspace::detail
