#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace sorvane::workspace {

/// How far the user has read a document. The raw values are stored in
/// per-library JSON and written in front matter, so they never change.
enum class ReadingStatus { unread, reading, read };

/// Every status, in declaration order.
inline constexpr std::array<ReadingStatus, 3> kAllReadingStatuses{ReadingStatus::unread, ReadingStatus::reading,
                                                                  ReadingStatus::read};

/// "待读", "在读" or "已读".
std::string_view rawValue(ReadingStatus status);

/// The status with exactly this raw value, or nothing for any other text.
std::optional<ReadingStatus> readingStatusFromRaw(std::string_view raw);

}  // namespace sorvane::workspace

template <>
struct std::hash<sorvane::workspace::ReadingStatus> {
    std::size_t operator()(sorvane::workspace::ReadingStatus status) const noexcept
    {
        return std::hash<std::string_view>{}(sorvane::workspace::rawValue(status));
    }
};
