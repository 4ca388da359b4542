#pragma once

#include <string_view>

namespace sorvane::workspace::ui {

/// The CSS of the workspace views: the palette's colours and the classes of
/// the style views, the content views and the sheets.
std::string_view workspaceStyleSheet();

}  // namespace sorvane::workspace::ui
