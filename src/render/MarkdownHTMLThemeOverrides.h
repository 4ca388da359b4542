#pragma once

#include <optional>
#include <string>

namespace sorvane::render::MarkdownHTML {

/// Colours that replace the stylesheet's defaults on screen, each a CSS
/// colour of the form "#" plus six or eight hexadecimal digits, or absent.
/// A value of any other form is ignored when the CSS is built.
struct ThemeOverrides {
    std::optional<std::string> lightCodeBackground;
    std::optional<std::string> darkCodeBackground;
    std::optional<std::string> lightPageBackground;
    std::optional<std::string> darkPageBackground;
    std::optional<std::string> lightText;
    std::optional<std::string> darkText;
    std::optional<std::string> lightLink;
    std::optional<std::string> darkLink;

    bool operator==(const ThemeOverrides&) const = default;

    /// The override stylesheet, wrapped in "@media screen" so printed output
    /// keeps the print palette; empty when no field holds a valid colour.
    std::string css() const;
};

/// True for "#RRGGBB" and "#RRGGBBAA" (hexadecimal digits of either case).
bool isHexColor(const std::string& value);

}  // namespace sorvane::render::MarkdownHTML
