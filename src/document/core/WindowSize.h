#pragma once

#include "platform/defaults/UserDefaults.h"

#include <string>
#include <string_view>

namespace sorvane::document {

/// A window's content size in logical pixels.
struct WindowSize {
    int width = 0;
    int height = 0;

    bool operator==(const WindowSize&) const = default;
};

/// The size a document window is created with, before its content is set.
inline constexpr WindowSize kInitialWindowSize{480, 360};
/// The content size every new document window gets unless a size was saved
/// under its autosave name.
inline constexpr WindowSize kDefaultDocumentWindowSize{1100, 720};
/// The document window's frame autosave name.
inline constexpr std::string_view kDocumentWindowAutosaveName = "MainWindow";
/// Stored sizes outside this range are ignored (GTK's surfaces cannot be
/// larger; a zero size would make the window unusable).
inline constexpr int kMinimumStoredWindowSide = 200;
inline constexpr int kMaximumStoredWindowSide = 16384;

/// The defaults key under which an autosave name keeps its window size:
/// "NSWindow Frame " followed by the name.
std::string windowFrameKey(std::string_view autosaveName);

/// The saved size under `autosaveName`, or `fallback` when none is stored,
/// the value is malformed or either side lies outside the stored range.
/// A null store gives `fallback`. Any thread.
WindowSize restoredWindowSize(const platform::UserDefaults* defaults, std::string_view autosaveName,
                              WindowSize fallback);

/// Stores `size` as {"width": w, "height": h} under the autosave name;
/// sizes outside the stored range are not stored. Nothing without a store.
void saveWindowSize(platform::UserDefaults* defaults, std::string_view autosaveName, WindowSize size);

}  // namespace sorvane::document
