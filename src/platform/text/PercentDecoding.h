#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::platform {

/// `text` with every "%XX" replaced by its byte. Nothing when a "%" is not
/// followed by two hex digits or when the decoded bytes are not UTF-8.
std::optional<std::string> percentDecodedUtf8(std::string_view text);

}  // namespace sorvane::platform
