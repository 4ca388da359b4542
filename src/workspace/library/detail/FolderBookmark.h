#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace::detail {

/// What our bookmark data holds. `securityScoped` tells which of the two
/// kinds the data is: a resolution that asks for a scoped bookmark refuses
/// plain data, as the other desktop's bookmarks do.
struct FolderBookmark {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool securityScoped = true;

    bool operator==(const FolderBookmark&) const = default;
};

/// "SVBK", a version byte, the scope byte, device and inode (little endian),
/// then the path's bytes as they are (a path need not be UTF-8).
std::vector<std::uint8_t> encodeBookmark(const FolderBookmark& bookmark);
std::optional<FolderBookmark> decodeBookmark(const std::vector<std::uint8_t>& data);

}  // namespace sorvane::workspace::detail
