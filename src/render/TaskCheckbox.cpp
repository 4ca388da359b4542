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

    // Find the requested line by LF only: a CR before the LF stays with its
    // line, so the search sees it as trailing white space and it is kept.
    std::size_t start = 0;
    for (std::int64_t current = 1; current < line; ++current) {
        const std::size_t feed = markdown.find('\n', start);
        if (feed == std::string_view::npos) return std::nullopt;
        start = feed + 1;
    }
    std::size_t end = markdown.find('\n', start);
    if (end == std::string_view::npos) end = markdown.size();

    const std::string_view text = markdown.substr(start, end - start);
    const auto match = taskBoxExpression().firstMatch(text);
    if (!match) return std::nullopt;

    std::string result{markdown};
    result[start + match->range(2).begin] = checked ? 'x' : ' ';
    return result;
}

}  // namespace sorvane::render
