/*
 * Turns what the editor page answers into plain C++ values. parseEditorJSON makes a JSON value of
 * the raw text, and the decoders then test its shape before reading it, so that a getter is not
 * called on a type it would throw for. Strings pass through sanitizeUtf8, and the numeric fields
 * share one integer rule.
 */
#include "editor/core/EditorDecoders.h"

#include "platform/text/Utf8.h"
#include "platform/text/WebPageJSON.h"

#include <cmath>
#include <string>

namespace sorvane::editor {
namespace {

std::optional<std::int64_t> integer(const nlohmann::json& value)
{
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 3.0 gives 3, while 3.5 gives nothing. The limit lies just below 2^53, where a double
        // still holds whole numbers exactly, and keeps the cast within the range of int64.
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

}  // namespace

nlohmann::json parseEditorJSON(std::string_view json) { return platform::parseWebPageJSON(json); }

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
    // Tests presence, not value, so a selection starting at 0 is kept.
    if (!from || !to) return std::nullopt;
    return EditorLinkSelection{platform::sanitizeUtf8(text->get<std::string>()), *from, *to};
}

preview::interaction::FindResult decodeEditorFindResult(const nlohmann::json& answer)
{
    if (!answer.is_object()) return {};
    const auto index = integerField(answer, "index");
    const auto total = integerField(answer, "total");
    // 3 of 3 passes and 4 of 3 gives the default. As index is at most total, the one upper limit
    // on total covers both casts to int.
    if (!index || !total || *index < 0 || *total < 0 || *index > *total || *total > INT32_MAX) return {};
    return {std::nullopt, std::nullopt, static_cast<int>(*index), static_cast<int>(*total)};
}

std::optional<preview::interaction::SourceScrollAnchor> decodeEditorScrollAnchor(const nlohmann::json& answer)
{
    return preview::interaction::deliverSourceScrollAnchor(answer);
}

}  // namespace sorvane::editor
