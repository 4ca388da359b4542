#include "editor/core/EditorDecoders.h"

#include "platform/text/Utf8.h"

#include <cctype>
#include <cmath>
#include <string>

namespace sorvane::editor {
namespace {

std::optional<std::int64_t> integer(const nlohmann::json& value)
{
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<std::int64_t> integerField(const nlohmann::json& object, const char* name)
{
    auto it = object.find(name);
    if (it == object.end()) return std::nullopt;
    return integer(*it);
}

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The code unit of the six-character escape at `at` (a backslash, "u" and
// four hex digits), when there is one.
std::optional<unsigned> unicodeEscape(std::string_view text, std::size_t at)
{
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    for (std::size_t i = at + 2; i < at + 6; ++i)
        if (!isHex(text[i])) return std::nullopt;
    return static_cast<unsigned>(std::stoul(std::string(text.substr(at + 2, 4)), nullptr, 16));
}

bool isHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

nlohmann::json parseEditorJSON(std::string_view json)
{
    // Outside strings valid JSON has no backslash, so every escape is met
    // from its backslash on.
    std::string text;
    text.reserve(json.size());
    for (std::size_t i = 0; i < json.size();) {
        if (json[i] != '\\' || i + 1 >= json.size()) {
            text += json[i++];
            continue;
        }
        const auto unit = unicodeEscape(json, i);
        if (!unit) {
            text.append(json.substr(i, 2));
            i += 2;
            continue;
        }
        if (isHighSurrogate(*unit)) {
            if (const auto next = unicodeEscape(json, i + 6); next && isLowSurrogate(*next)) {
                text.append(json.substr(i, 12));
                i += 12;
                continue;
            }
            text += "\\ufffd";
        } else if (isLowSurrogate(*unit)) {
            text += "\\ufffd";
        } else {
            text.append(json.substr(i, 6));
        }
        i += 6;
    }
    auto value = nlohmann::json::parse(text, nullptr, false);
    return value.is_discarded() ? nlohmann::json() : value;
}

std::optional<std::string> decodeEditorString(const nlohmann::json& answer)
{
    if (!answer.is_string()) return std::nullopt;
    return platform::sanitizeUtf8(answer.get<std::string>());
}

std::int64_t decodeEditorInteger(const nlohmann::json& answer) { return integer(answer).value_or(0); }

std::string decodeEditorStyleName(const nlohmann::json& answer)
{
    if (!answer.is_string()) return "none";
    return platform::sanitizeUtf8(answer.get<std::string>());
}

bool decodeEditorBoolean(const nlohmann::json& answer) { return answer.is_boolean() && answer.get<bool>(); }

std::optional<EditorLinkSelection> decodeEditorLinkSelection(const nlohmann::json& answer)
{
    if (!answer.is_object() || answer.empty()) return std::nullopt;
    auto text = answer.find("text");
    if (text == answer.end() || !text->is_string()) return std::nullopt;
    const auto from = integerField(answer, "from");
    const auto to = integerField(answer, "to");
    if (!from || !to) return std::nullopt;
    return EditorLinkSelection{platform::sanitizeUtf8(text->get<std::string>()), *from, *to};
}

preview::interaction::FindResult decodeEditorFindResult(const nlohmann::json& answer)
{
    if (!answer.is_object()) return {};
    const auto index = integerField(answer, "index");
    const auto total = integerField(answer, "total");
    if (!index || !total || *index < 0 || *total < 0 || *index > *total || *total > INT32_MAX) return {};
    return {std::nullopt, std::nullopt, static_cast<int>(*index), static_cast<int>(*total)};
}

std::optional<preview::interaction::SourceScrollAnchor> decodeEditorScrollAnchor(const nlohmann::json& answer)
{
    return preview::interaction::deliverSourceScrollAnchor(answer);
}

}  // namespace sorvane::editor
