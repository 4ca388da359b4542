#pragma once

#include <string_view>

// Texts of the js/ folder, embedded by the build.
namespace sorvane::render::MarkdownHTML::detail {

extern const std::string_view PageScriptJs;
extern const std::string_view FragmentTargetJs;

}  // namespace sorvane::render::MarkdownHTML::detail
