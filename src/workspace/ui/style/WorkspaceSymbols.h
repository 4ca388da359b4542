#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace sorvane::workspace::ui {

/// The symbols the workspace views name, each with the symbolic icon that
/// draws it: theme icons where the theme has one, our bundled icons
/// ("sorvane-…-symbolic") for the rest.
std::span<const std::pair<std::string_view, std::string_view>> workspaceSymbolTable();
/// The icon name of `symbol`; "image-missing" for a symbol outside the table.
std::string workspaceIconName(std::string_view symbol);

}  // namespace sorvane::workspace::ui
