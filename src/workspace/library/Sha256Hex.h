#pragma once

#include <string>
#include <string_view>

namespace sorvane::workspace {

/// The SHA-256 digest of the bytes as 64 lower-case hexadecimal digits (the
/// content fingerprint of indexed files).
std::string sha256Hex(std::string_view bytes);

}  // namespace sorvane::workspace
