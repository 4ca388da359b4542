/*
 * Converts reading statuses to and from their stored strings and JSON. The switch is the only
 * table: parsing compares against its results, so both directions agree.
 */
#include "workspace/library/discovery/ReadingStatus.h"
#include "workspace/library/discovery/ReadingStatusJSON.h"

#include <string>

namespace sorvane::workspace {

std::string_view rawValue(ReadingStatus status)
{
    switch (status) {
    case ReadingStatus::unread: return "待读";
    case ReadingStatus::reading: return "在读";
    case ReadingStatus::read: return "已读";
    }
    // Reached only by a value that is none of the enumerators.
    return "待读";
}

std::optional<ReadingStatus> readingStatusFromRaw(std::string_view raw)
{
    for (ReadingStatus status : kAllReadingStatuses) {
        if (rawValue(status) == raw) return status;
    }
    return std::nullopt;
}

void to_json(nlohmann::json& json, ReadingStatus status) { json = std::string(rawValue(status)); }

void from_json(const nlohmann::json& json, ReadingStatus& status)
{
    // A JSON value that is no string throws here; on either failure `status` keeps its old value.
    const auto parsed = readingStatusFromRaw(json.get<std::string>());
    if (!parsed) throw nlohmann::json::other_error::create(501, "unknown reading status", &json);
    status = *parsed;
}

}  // namespace sorvane::workspace
