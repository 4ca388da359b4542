#pragma once

#include "document/popups/core/ScreenFrame.h"

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::document::popups {

/// The table window's frame autosave name.
inline constexpr std::string_view kTableWindowAutosaveName = "TablePreviewWindow";

/// The style the table window adds to its page at document end: padding
/// instead of the document margins, a full-width article, no table action
/// buttons and no space above the table.
extern const std::string_view kTableWindowStyleScript;

/// The script that empties the page when the window closes.
inline constexpr std::string_view kTableWindowEmptyPageScript = "window.Velmora && Velmora.update('');";

/// The window title: `title` when it is not empty, else "Table" (localised).
std::string tableWindowTitle(const std::optional<std::string>& title);

/// A new table window's content rectangle: the monitor's work area (1100 × 800
/// at the origin without a monitor) less 32 pixels on every side.
ScreenFrame tableWindowContentFrame(const std::optional<ScreenFrame>& workArea);

/// Modifier keys held with a key press, as bits.
enum KeyModifier : unsigned {
    kShiftModifier = 1u << 0,
    kControlModifier = 1u << 1,
    kAltModifier = 1u << 2,
    kSuperModifier = 1u << 3,
    kHyperModifier = 1u << 4,
    kMetaModifier = 1u << 5,
    kCapsLockModifier = 1u << 6,
};

/// Whether a key press closes the table window: Escape with none of Shift,
/// Control, Alt, Super, Hyper or Meta held (Caps Lock does not count).
bool closesTableWindow(bool isEscapeKey, unsigned modifiers);

}  // namespace sorvane::document::popups
