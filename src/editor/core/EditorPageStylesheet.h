#pragma once

#include <string>

namespace sorvane::editor::EditorHTML {

struct Configuration;

/// The clearance above the text, in px: 32.0 (the one platform profile
/// keeps the inner scroller; page scrolling does not change it).
inline constexpr double kTopClearance = 32.0;

/// The first style element of the editor page: the preview's palette, type
/// scale and block geometry for the editor's view of the source, with the
/// content column's maximum width and the two page backgrounds of the
/// configuration inserted raw. Then the preview's table-actions rules. Any
/// thread.
std::string stylesheet(const Configuration& configuration);

}  // namespace sorvane::editor::EditorHTML
