#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace sorvane::panels {

/// Where the quick-open palette sits over its window. Coordinates grow
/// rightwards and downwards; the visible frame is the area the palette may
/// use and the parent frame the window's content it belongs to.
namespace FileSearchPanelPlacement {

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
};

/// The user's chosen place: dx = palette left − parent left, dy = palette
/// top − parent top.
struct Offset {
    double dx = 0;
    double dy = 0;
    bool operator==(const Offset&) const = default;
};

/// Key of the remembered offset in the user defaults.
inline constexpr const char* kParentOffsetKey = "FileSearchPanel.parentOffset";

/// The offset in a stored value: an array of exactly two finite numbers;
/// anything else is no offset.
std::optional<Offset> parentOffset(const std::optional<nlohmann::json>& stored);

/// The stored form of an offset.
nlohmann::json storedOffset(const Offset& offset);

/// The palette's frame: shrunk to the visible frame less 32 and kept at
/// least 16 inside it; placed at the offset from the parent's top-left
/// corner, or without one centred horizontally with its top 26 % of the
/// parent's height below the parent's top.
Rect panelFrame(Size content, Rect parentFrame, Rect visibleFrame, std::optional<Offset> offset);

}  // namespace FileSearchPanelPlacement

}  // namespace sorvane::panels
