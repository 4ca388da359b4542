#pragma once

#include <string>

namespace sorvane::workspace::detail {

/// A new random UUID in its usual text form; any thread.
std::string newUUID();

}  // namespace sorvane::workspace::detail
