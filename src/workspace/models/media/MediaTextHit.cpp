/*
 * Converts a media text hit to a JSON object and back, refusing input that lacks one of the three
 * typed values.
 */
#include "workspace/models/media/MediaTextHit.h"

#include <nlohmann/json.hpp>

namespace sorvane::workspace {

std::string encodeMediaTextHit(const MediaTextHit& hit) {
    // The ordered type keeps the keys as inserted; the plain json type would sort them by name.
    nlohmann::ordered_json json;
    json["timestamp"] = hit.timestamp;
    json["text"] = hit.text;
    json["confidence"] = hit.confidence;
    return json.dump();
}

std::optional<MediaTextHit> decodeMediaTextHit(std::string_view text) {
    // With exceptions turned off, malformed text yields a discarded value, which is_object() then
    // rejects.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto timestamp = json.find("timestamp");
    const auto words = json.find("text");
    const auto confidence = json.find("confidence");
    // is_number() also accepts integers, so a timestamp written as 0 is read as 0.0.
    if (timestamp == json.end() || !timestamp->is_number() || words == json.end() || !words->is_string() ||
        confidence == json.end() || !confidence->is_number()) {
        return std::nullopt;
    }
    return MediaTextHit{timestamp->get<double>(), words->get<std::string>(), confidence->get<double>()};
}

}  // namespace sorvane::workspace
