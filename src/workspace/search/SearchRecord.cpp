/*
 * Converts record kinds to and from text, and segment lists to and from the JSON that the index
 * stores. Encoding goes through to_json, which nlohmann finds by argument-dependent lookup, while
 * decodeSegmentsJSON checks each value by hand so that damaged text gives nothing instead of an
 * exception. segmentsJSONStringContent dumps with the encoder's settings, so a text is spelt just
 * as it is inside the encoded array.
 */
#include "workspace/search/SearchRecord.h"

#include <nlohmann/json.hpp>

namespace sorvane::workspace {

std::string_view rawValue(SearchRecordKind kind)
{
    switch (kind) {
    case SearchRecordKind::document: return "document";
    case SearchRecordKind::image: return "image";
    case SearchRecordKind::video: return "video";
    case SearchRecordKind::other: return "other";
    }
    return "other";
}

std::optional<SearchRecordKind> searchRecordKindFromRaw(std::string_view raw)
{
    for (auto kind : kAllSearchRecordKinds)
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

void to_json(nlohmann::json& json, const SearchRecordSegment& segment)
{
    json = nlohmann::json::object();
    json["text"] = segment.text;
    if (segment.startSecond) json["startSecond"] = *segment.startSecond;
}

void from_json(const nlohmann::json& json, SearchRecordSegment& segment)
{
    // Throws when "text" is missing or is not a string, unlike decodeSegmentsJSON.
    segment.text = json.at("text").get<std::string>();
    // Clears a value left in a reused segment, since a missing or null key sets nothing.
    segment.startSecond.reset();
    if (auto it = json.find("startSecond"); it != json.end() && !it->is_null()) segment.startSecond = it->get<double>();
}

std::optional<std::string> encodeSegmentsJSON(const std::optional<std::vector<SearchRecordSegment>>& segments)
{
    // Absent and empty lists are encoded alike and cannot be told apart afterwards.
    if (!segments || segments->empty()) return std::nullopt;
    nlohmann::json array = *segments;
    // Raw UTF-8 (not \u escapes) so that a LIKE scan over the column finds
    // non-ASCII text; replacing ill-formed bytes keeps encoding infallible.
    return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string segmentsJSONStringContent(std::string_view text)
{
    const std::string quoted =
        nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The text a"b is dumped as "a\"b", and cutting the outer quotes leaves a\"b.
    return quoted.substr(1, quoted.size() - 2);
}

std::optional<std::vector<SearchRecordSegment>> decodeSegmentsJSON(std::string_view text)
{
    // The last argument turns exceptions off; ill-formed text gives a discarded value, tested
    // next.
    auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded() || !json.is_array()) return std::nullopt;
    std::vector<SearchRecordSegment> segments;
    segments.reserve(json.size());
    for (const auto& item : json) {
        // One bad item rejects the whole list, so a caller never gets part of it.
        if (!item.is_object()) return std::nullopt;
        auto text = item.find("text");
        if (text == item.end() || !text->is_string()) return std::nullopt;
        SearchRecordSegment segment{text->get<std::string>(), std::nullopt};
        if (auto second = item.find("startSecond"); second != item.end() && !second->is_null()) {
            if (!second->is_number()) return std::nullopt;
            segment.startSecond = second->get<double>();
        }
        segments.push_back(std::move(segment));
    }
    return segments;
}

}  // namespace sorvane::workspace
