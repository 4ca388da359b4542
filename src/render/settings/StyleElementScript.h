#pragma once

#include <string>
#include <string_view>

namespace sorvane::preview {

/// A page script that puts `css` into the style element with the id
/// `elementId`, creating the element at the end of the head when the page has
/// none, so a shown page changes its look without being rendered again. An
/// element that already holds `css` is left alone. The CSS enters the script
/// only as a JSON string literal.
std::string styleElementReplacementScript(std::string_view elementId, std::string_view css);

}  // namespace sorvane::preview
