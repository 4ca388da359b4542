#pragma once

#include <string>
#include <string_view>

namespace sorvane::editor::formatting {

/// The link form's rule: an address can be saved when, trimmed of white
/// space and line breaks, it is not empty and holds no line break (LF, VT,
/// FF, CR, NEL, U+2028, U+2029). Spaces inside are allowed. Pure.
bool canSaveLinkAddress(std::string_view address);

/// The address as it is saved: trimmed at both ends.
std::string savedLinkAddress(std::string_view address);

}  // namespace sorvane::editor::formatting
