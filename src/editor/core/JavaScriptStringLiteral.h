#pragma once

#include <string>
#include <string_view>

namespace sorvane::editor {

/// The text as a double-quoted script string literal that is also safe
/// inside an HTML script element: the JSON string of the text with "/"
/// written "\/" and every "<" written "\u003c", so no "</script" or "<!--"
/// can appear. Bytes that are not valid UTF-8 become U+FFFD first. Every
/// text argument of a call into the editor page goes through it. Pure; any
/// thread; never fails.
std::string javaScriptStringLiteral(std::string_view text);

}  // namespace sorvane::editor
