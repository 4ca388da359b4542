#pragma once

#include <string>
#include <string_view>

namespace sorvane::render::MarkdownHTML::detail {

/// The KaTeX stylesheet for a page that must open without the asset scheme:
/// each WOFF2 font it names under "md-asset:///__vendor/fonts/" written as a
/// data: URL of the shipped file, and every other font source (formats that
/// are not shipped) left out of its src list, so that the page requests no
/// font from anywhere.
std::string stylesheetWithInlineFonts(std::string_view css);

}  // namespace sorvane::render::MarkdownHTML::detail
