#pragma once

#include <string>

namespace sorvane::platform {

/// A new random (version 4) UUID in its 36-character text form with
/// upper-case hexadecimal digits, e.g. "3F2504E0-4F89-41D3-9A0C-0305E82C3301".
/// The bytes come from OpenSSL's generator. Any thread; never fails.
std::string randomUUIDString();

}  // namespace sorvane::platform
