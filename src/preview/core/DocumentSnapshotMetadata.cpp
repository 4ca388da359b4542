/*
 * Turns snapshot metadata into JSON text and back. Encoding refuses values JSON cannot hold;
 * decoding checks the presence and type of each member before it reads a value, so a caller gets a
 * complete record or nothing. The two functions spell the member names separately, so a renamed or
 * added member has to change in both.
 */
#include "preview/core/DocumentSnapshotMetadata.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace sorvane::preview {

std::optional<std::string> encodeSnapshotMetadata(const DocumentSnapshotMetadata& metadata) {
    // JSON has no NaN or infinity: the library would write null, which decodeSnapshotMetadata
    // rejects because it is not a number.
    if (!std::isfinite(metadata.zoom) || !std::isfinite(metadata.topInset)) return std::nullopt;
    nlohmann::ordered_json json;
    json["contentHash"] = metadata.contentHash;
    json["pixelWidth"] = metadata.pixelWidth;
    json["pixelHeight"] = metadata.pixelHeight;
    json["isDark"] = metadata.isDark;
    json["settings"] = metadata.settings;
    json["zoom"] = metadata.zoom;
    json["topInset"] = metadata.topInset;
    // ASCII only, so the text fits a PNG tEXt chunk (Latin-1) unchanged.
    return json.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<DocumentSnapshotMetadata> decodeSnapshotMetadata(std::string_view text) {
    // With exceptions off, malformed text yields a discarded value, which is not an object either,
    // so the next check covers both cases.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    auto member = [&](const char* name) -> const nlohmann::json* {
        auto it = json.find(name);
        return it == json.end() ? nullptr : &*it;
    };
    auto contentHash = member("contentHash"), settings = member("settings");
    auto pixelWidth = member("pixelWidth"), pixelHeight = member("pixelHeight");
    auto isDark = member("isDark"), zoom = member("zoom"), topInset = member("topInset");
    if (!contentHash || !contentHash->is_string() || !settings || !settings->is_string()) return std::nullopt;
    // The parser stores non-negative integers as unsigned, so 800 arrives unsigned and passes,
    // 9223372036854775808 is one too large for int64_t and fails, and 800.0 fails as a
    // floating-point number.
    auto isSignedInteger = [](const nlohmann::json* value) {
        return value && (value->is_number_integer() &&
                         (!value->is_number_unsigned() ||
                          value->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)));
    };
    if (!isSignedInteger(pixelWidth) || !isSignedInteger(pixelHeight)) return std::nullopt;
    if (!isDark || !isDark->is_boolean() || !zoom || !zoom->is_number() || !topInset || !topInset->is_number())
        return std::nullopt;

    DocumentSnapshotMetadata metadata;
    metadata.contentHash = contentHash->get<std::string>();
    metadata.pixelWidth = pixelWidth->get<std::int64_t>();
    metadata.pixelHeight = pixelHeight->get<std::int64_t>();
    metadata.isDark = isDark->get<bool>();
    metadata.settings = settings->get<std::string>();
    metadata.zoom = zoom->get<double>();
    metadata.topInset = topInset->get<double>();
    return metadata;
}

}  // namespace sorvane::preview
