#pragma once

#include <string_view>

namespace sorvane::workspace::ui {

/// Adds `css` to the styles of the default display at application priority.
/// False, and nothing added, while no display is open. Main thread.
bool addStyleToDefaultDisplay(std::string_view css);

}  // namespace sorvane::workspace::ui
