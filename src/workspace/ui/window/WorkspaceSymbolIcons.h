#pragma once

#include <string>
#include <string_view>

namespace sorvane::workspace {

/// The desktop icon name standing for a symbol name of the workspace views
/// ("folder", "doc.text", ...); empty for a symbol without one, which then
/// shows no image.
std::string workspaceSymbolIconName(std::string_view symbol);

}  // namespace sorvane::workspace
