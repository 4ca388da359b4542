#pragma once

#include <string>
#include <string_view>

namespace sorvane::render {

/// The cheap gate run on the Markdown before the direction pass: true at the
/// first scalar in a right-to-left script block, or at "&#" (a character
/// reference may stand for one). Empty text gives false.
bool containsRightToLeftText(std::string_view markdown);

/// Whether the first scalar of a character lies in a right-to-left block.
bool isRightToLeftCharacter(std::string_view character);

/// The first character (grapheme cluster) whose first scalar is a letter or
/// a mark, or an empty view when there is none.
std::string_view firstDirectionalCharacter(std::string_view text);

namespace MarkdownHTML {

/// Every blockquote, p, li and h1-h6 start tag without a dir attribute whose
/// following text (at most 300 UTF-16 code units, tags removed) begins, at
/// its first letter or mark, with a right-to-left letter gets dir="rtl".
/// Other text is copied unchanged.
std::string addRightToLeftDirection(std::string_view html);

}  // namespace MarkdownHTML
}  // namespace sorvane::render
