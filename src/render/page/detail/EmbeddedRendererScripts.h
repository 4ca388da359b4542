#pragma once

#include <string_view>

// The page-side renderer code, kept as .js files in js/ and embedded by the
// build.
namespace sorvane::render::MarkdownHTML::detail {

extern const std::string_view HighlightFunctionsJs;
extern const std::string_view MathRendererJs;
extern const std::string_view MermaidControllerJs;

}  // namespace sorvane::render::MarkdownHTML::detail
