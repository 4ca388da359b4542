/*
 * Holds two constant tables of CSS custom properties for code colours and turns such a table into
 * declaration text. The accessors hand out spans over the static tables, so the spans and the
 * views in them stay valid for the whole run. The formatter takes any span and keeps its order.
 */
#include "render/page/HighlightPalette.h"

#include <array>

namespace sorvane::render::MarkdownHTML {
namespace {

// Table order is the order of the declarations in the output.
constexpr std::array<HighlightColour, 14> kLight = {{
    {"--hl-plain", "var(--text)"},
    {"--hl-keyword", "#9b2393"},
    {"--hl-string", "#c41a16"},
    {"--hl-comment", "#5d6c79"},
    {"--hl-doc-keyword", "#4a5560"},
    {"--hl-number", "#1c00cf"},
    {"--hl-type", "#3900a0"},
    {"--hl-builtin", "#6c36a9"},
    {"--hl-declaration", "#0b4f79"},
    {"--hl-function", "#0f68a0"},
    {"--hl-variable", "#326d74"},
    {"--hl-preprocessor", "#643820"},
    {"--hl-attribute", "#815f03"},
    {"--hl-url", "#0e0eff"},
}};

constexpr std::array<HighlightColour, 13> kDark = {{
    {"--hl-keyword", "#fc5fa3"},
    {"--hl-string", "#fc6a5d"},
    {"--hl-comment", "#6c7986"},
    {"--hl-doc-keyword", "#92a1b1"},
    {"--hl-number", "#d0bf69"},
    {"--hl-type", "#d0a8ff"},
    {"--hl-builtin", "#a167e6"},
    {"--hl-declaration", "#5dd8ff"},
    {"--hl-function", "#41a1c0"},
    {"--hl-variable", "#67b7a4"},
    {"--hl-preprocessor", "#fd8f3f"},
    {"--hl-attribute", "#bf8555"},
    {"--hl-url", "#5482ff"},
}};

}  // namespace

std::span<const HighlightColour> lightHighlightColours() { return kLight; }

std::span<const HighlightColour> darkHighlightColours() { return kDark; }

std::string highlightDeclarations(std::span<const HighlightColour> colours, std::string_view indent)
{
    std::string text;
    for (const HighlightColour& colour : colours) {
        // Each declaration ends in a semicolon, so the text is empty only before the first one.
        // Two colours thus give two lines with a single line feed between them.
        if (!text.empty()) text += '\n';
        text.append(indent).append(colour.property).append(": ").append(colour.value).append(";");
    }
    return text;
}

}  // namespace sorvane::render::MarkdownHTML
