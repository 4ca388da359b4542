#pragma once

#include <span>
#include <string>
#include <string_view>

namespace sorvane::render::MarkdownHTML {

// The colours of highlighted code, shared by the preview page, the editor
// page and the e-book stylesheet so that code looks the same in all three.

struct HighlightColour {
    std::string_view property;  ///< a custom property, "--hl-keyword"
    std::string_view value;
};

/// The light palette, "--hl-plain" first.
std::span<const HighlightColour> lightHighlightColours();
/// The dark palette; plain code follows the text colour, so "--hl-plain" is
/// not repeated.
std::span<const HighlightColour> darkHighlightColours();

/// The colours as declarations, one a line after `indent`, lines joined by
/// line feeds with none after the last.
std::string highlightDeclarations(std::span<const HighlightColour> colours, std::string_view indent);

}  // namespace sorvane::render::MarkdownHTML
