#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::render {

/// The ICU pattern that finds a task box at the start of a source line:
/// group 1 is everything up to "[", group 2 the box character, group 3 "]".
inline constexpr std::string_view taskCheckboxPattern =
    R"(^(\s*(?:>\s*)*(?:[-+*]|\d+[.)])\s+\[)([ xX])(\]))";

/// The whole text with the task box on `line` (1-based, over the whole file)
/// ticked or cleared; nothing when that line does not exist or holds no box.
/// Lines are counted as the parser counts them (LF, CR LF, a lone CR). Only
/// the box character changes, so line endings and everything else stay.
std::optional<std::string> settingTaskCheckbox(std::string_view markdown, std::int64_t line, bool checked);

}  // namespace sorvane::render
