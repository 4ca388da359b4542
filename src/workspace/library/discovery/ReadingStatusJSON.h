#pragma once

#include "workspace/library/discovery/ReadingStatus.h"

#include <nlohmann/json.hpp>

namespace sorvane::workspace {

// nlohmann-json conversions: a status is its raw value as a JSON string.
// Decoding anything else throws nlohmann::json::type_error or other_error,
// which rejects the whole document being decoded.

void to_json(nlohmann::json& json, ReadingStatus status);
void from_json(const nlohmann::json& json, ReadingStatus& status);

}  // namespace sorvane::workspace
