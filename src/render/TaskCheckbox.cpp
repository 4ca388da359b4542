#include "render/TaskCheckbox.h"

#include "platform/text/RegularExpression.h"

namespace sorvane::render {

namespace {

const platform::RegularExpression& taskBoxExpression()
{
    static const platform::RegularExpression expression{taskCheckboxPattern};
    return expression;
}

}  // namespace

std::optional<std::string> settingTaskCheckbox(std::string_view markdown, std::int64_t line, bool checked)
{
    if (line < 1) return std::nullopt;

    // Lines end where the parser ends them (LF, CR LF or a lone CR), since
    // the page reports the parser's line numbers. Only the box character
    // changes, so every line ending stays as it was.
    std::size_t start = 0;
    for (std::int64_t current = 1; current < line; ++current) {
        const std::size_t lineBreak = markdown.find_first_of("\r\n", start);
        if (lineBreak == std::string_view::npos) return std::nullopt;
        start = lineBreak + (markdown.substr(lineBreak, 2) == "\r\n" ? 2 : 1);
    }
    std::size_t end = markdown.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = markdown.size();

    const std::string_view text = markdown.substr(start, end - start);
    const auto match = taskBoxExpression().firstMatch(text);
    if (!match) return std::nullopt;

    std::string result{markdown};
    result[start + match->range(2).begin] = checked ? 'x' : ' ';
    return result;
}

}  // namespace sorvane::render
