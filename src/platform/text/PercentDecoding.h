#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::platform {

/// `text` with every "%XX" replaced by its byte, whatever bytes they make
/// (a file name on disk is bytes, and an escape is the only way a UTF-8 page
/// can name one in an older encoding). Nothing when a "%" is not followed
/// by two hex digits.
std::optional<std::string> percentDecodedBytes(std::string_view text);

/// As `percentDecodedBytes`, and nothing when the bytes are not UTF-8.
std::optional<std::string> percentDecodedUtf8(std::string_view text);

}  // namespace sorvane::platform
