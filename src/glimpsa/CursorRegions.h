#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace sorvane::glimpsa {

// ---- Pointer regions reported by the page ----------------------------------------
//
// The page's cursor script posts the rectangles of links and text in
// viewport pixels. WebKitGTK sets CSS cursors itself, so the regions are
// parsed and kept (for a host that wants them) but applying them does
// nothing. Pure; any thread.

struct ViewRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const ViewRect&) const = default;
};

enum class CursorKind { pointer, text };

struct CursorRegion {
    ViewRect rect;
    CursorKind cursor = CursorKind::pointer;
    bool operator==(const CursorRegion&) const = default;
};

/// The most entries a message is read for.
inline constexpr std::size_t kMaxCursorRegions = 4096;

/// The regions of a message body: nothing when the body is not an array.
/// Of the first 4096 entries, each must be [kind, x, y, width, height] with
/// kind "pointer" or "text", finite numbers and a positive size; it is
/// moved by the bounds' origin, clipped to `bounds` (y grows downwards) and
/// dropped when nothing of it is left. Other entries are dropped.
std::optional<std::vector<CursorRegion>> parseCursorRegions(const nlohmann::json& body, const ViewRect& bounds);

/// The text a code-copy message asks to copy: its body when that is text.
std::optional<std::string> codeCopyText(const nlohmann::json& body);

}  // namespace sorvane::glimpsa
