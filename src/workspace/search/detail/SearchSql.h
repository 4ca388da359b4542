#pragma once

// Shared SQL pieces of the index. Only row ids and configured limits are
// written into SQL text, always as locale-independent decimals.

#include <charconv>
#include <cstdint>
#include <string>

namespace sorvane::workspace::detail {

inline constexpr const char* kRecordsTable = "search_records";
inline constexpr const char* kFtsTable = "search_records_fts";

inline std::string decimal(std::int64_t value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

/// A number with two decimals and a full stop, whatever the C locale says.
inline std::string fixedTwoDecimals(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

}  // namespace sorvane::workspace::detail
