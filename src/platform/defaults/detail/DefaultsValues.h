#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace sorvane::platform::detail {

/// `value` as it reads back after being written as JSON text: bytes that are
/// not UTF-8 become U+FFFD.
nlohmann::json normalizedValue(const nlohmann::json& value);
std::string normalizedKey(std::string_view key);

/// The one change of a set() applied to `values` (an object); a null value
/// removes the key. True when the object changed.
bool applyChange(nlohmann::json& values, const std::string& key, const nlohmann::json& value);

}  // namespace sorvane::platform::detail
