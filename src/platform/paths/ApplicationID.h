#pragma once

#include <string_view>

namespace sorvane::platform {

/// The application's identifier: its D-Bus name and desktop-file id, and the
/// stem of the names it files secrets under. A constant of the program, never
/// read from the installed files.
inline constexpr std::string_view kApplicationID = "app.sorvane.Sorvane";

}  // namespace sorvane::platform
