/*
 * Turns text into a quoted script literal by dumping it as JSON, then escaping two more
 * characters.
 */
#include "editor/core/JavaScriptStringLiteral.h"

#include "platform/text/Utf8.h"

#include <nlohmann/json.hpp>

namespace sorvane::editor {

std::string javaScriptStringLiteral(std::string_view text)
{
    std::string json;
    try {
        json = nlohmann::json::array({platform::sanitizeUtf8(text)}).dump();
    } catch (const nlohmann::json::exception&) {
        // The same bracketed shape as a dump, so the loop yields an empty literal.
        json = "[\"\"]";
    }
    std::string out;
    out.reserve(json.size() + 16);
    // Between the brackets: the JSON string with its quotes.
    for (std::size_t i = 1; i + 1 < json.size(); ++i) {
        const char c = json[i];
        if (c == '<')
            out += "\\u003c";
        else if (c == '/')
            out += "\\/";
        else
            out += c;
    }
    return out;
}

}  // namespace sorvane::editor
