/*
 * Converts a search hit's highlight ranges and video time into the forms the row displays.
 */
#include "workspace/ui/content/core/HitText.h"

#include "platform/text/Utf8.h"

#include <cmath>
#include <cstdio>

namespace sorvane::workspace::ui {

std::vector<ByteSpan> snippetHighlightSpans(std::string_view text,
                                            const std::vector<std::pair<std::int64_t, std::int64_t>>& highlights)
{
    const auto length = static_cast<std::int64_t>(platform::utf16Length(text));
    std::vector<ByteSpan> spans;
    for (const auto& [location, count] : highlights) {
        // Compares against `length - count` because `location + count` could overflow on a huge
        // range. With length 10, location 8 and count 3 the test is 8 > 7, so the range is skipped
        // rather than clipped.
        if (location < 0 || count < 0 || location > length - count) continue;
        if (count == 0) continue;
        spans.push_back({platform::utf8OffsetFromUtf16(text, static_cast<std::size_t>(location)),
                         platform::utf8OffsetFromUtf16(text, static_cast<std::size_t>(location + count))});
    }
    return spans;
}

std::string hitTimeText(double seconds)
{
    // Past a hundred thousand hours the minutes no longer fit the field.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 360'000'000.0) return "--:--";
    // Fractions are cut, not rounded: 59.9 gives "00:59". Minutes run on past the hour, so 3725
    // gives "62:05".
    const auto whole = static_cast<long long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", whole / 60, whole % 60);
    return text;
}

}  // namespace sorvane::workspace::ui
