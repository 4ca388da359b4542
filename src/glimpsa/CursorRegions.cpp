/*
 * Reads messages in JSON from a page: a list of cursor areas, and a text to copy. Each area is
 * checked, moved from the page's origin to that of the bounds and cut to them.
 */
#include "glimpsa/CursorRegions.h"

#include <algorithm>
#include <cmath>

namespace sorvane::glimpsa {
namespace {

std::optional<ViewRect> intersection(const ViewRect& a, const ViewRect& b)
{
    const double left = std::max(a.x, b.x);
    const double top = std::max(a.y, b.y);
    const double right = std::min(a.x + a.width, b.x + b.width);
    const double bottom = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that merely touch have no overlap. Written as negations, the tests reject NaN as
    // well.
    if (!(right > left) || !(bottom > top)) return std::nullopt;
    return ViewRect{left, top, right - left, bottom - top};
}

std::optional<CursorRegion> regionOf(const nlohmann::json& entry, const ViewRect& bounds)
{
    // An entry has the form [kind, x, y, width, height]; anything else is dropped.
    if (!entry.is_array() || entry.size() != 5 || !entry[0].is_string()) return std::nullopt;
    double numbers[4];
    for (int i = 0; i < 4; ++i) {
        const auto& item = entry[static_cast<std::size_t>(i + 1)];
        if (!item.is_number()) return std::nullopt;
        numbers[i] = item.get<double>();
        if (!std::isfinite(numbers[i])) return std::nullopt;
    }
    if (!(numbers[2] > 0) || !(numbers[3] > 0)) return std::nullopt;
    const std::string& kind = entry[0].get_ref<const std::string&>();
    CursorKind cursor;
    if (kind == "pointer")
        cursor = CursorKind::pointer;
    else if (kind == "text")
        cursor = CursorKind::text;
    else
        return std::nullopt;
    // With bounds at (10, 20) sized 100 × 100, the entry ["text", 90, 0, 50, 10] moves to x 100, y
    // 20 and is cut at 110, leaving a width of 10.
    const auto rect = intersection(ViewRect{numbers[0] + bounds.x, numbers[1] + bounds.y, numbers[2], numbers[3]},
                                   bounds);
    if (!rect) return std::nullopt;
    return CursorRegion{*rect, cursor};
}

}  // namespace

std::optional<std::vector<CursorRegion>> parseCursorRegions(const nlohmann::json& body, const ViewRect& bounds)
{
    if (!body.is_array()) return std::nullopt;
    std::vector<CursorRegion> regions;
    // Invalid entries are skipped but still count towards the limit, which caps the work for a
    // long list.
    const std::size_t count = std::min(body.size(), kMaxCursorRegions);
    for (std::size_t i = 0; i < count; ++i)
        if (auto region = regionOf(body[i], bounds)) regions.push_back(*region);
    return regions;
}

std::optional<std::string> codeCopyText(const nlohmann::json& body)
{
    if (!body.is_string()) return std::nullopt;
    return body.get<std::string>();
}

}  // namespace sorvane::glimpsa
