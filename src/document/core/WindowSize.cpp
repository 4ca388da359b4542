/*
 * Keeps window sizes in the defaults as small JSON objects, one per autosave name. Saving and
 * restoring apply the same inclusive range, so a size that was stored here is accepted when it is
 * read back.
 */
#include "document/core/WindowSize.h"

namespace sorvane::document {

namespace {

bool inStoredRange(int side) { return side >= kMinimumStoredWindowSide && side <= kMaximumStoredWindowSide; }

}  // namespace

std::string windowFrameKey(std::string_view autosaveName) {
    return "NSWindow Frame " + std::string(autosaveName);
}

WindowSize restoredWindowSize(const platform::UserDefaults* defaults, std::string_view autosaveName,
                              WindowSize fallback) {
    if (!defaults) return fallback;
    const auto stored = defaults->object(windowFrameKey(autosaveName));
    if (!stored || !stored->is_object()) return fallback;
    const auto width = stored->find("width");
    const auto height = stored->find("height");
    // A missing side ends the test before its iterator is dereferenced. A number stored as 800.0
    // is no integer to the JSON library and gives the fallback too.
    if (width == stored->end() || height == stored->end() || !width->is_number_integer() ||
        !height->is_number_integer()) {
        return fallback;
    }
    // Compared as 64-bit values before narrowing: 4294967496 cut to 32 bits would be 200 and would
    // pass the range check.
    const auto w = width->get<std::int64_t>();
    const auto h = height->get<std::int64_t>();
    if (w < kMinimumStoredWindowSide || w > kMaximumStoredWindowSide || h < kMinimumStoredWindowSide ||
        h > kMaximumStoredWindowSide) {
        return fallback;
    }
    return WindowSize{int(w), int(h)};
}

void saveWindowSize(platform::UserDefaults* defaults, std::string_view autosaveName, WindowSize size) {
    // One side out of range drops the whole save, and the size stored earlier stays.
    if (!defaults || !inStoredRange(size.width) || !inStoredRange(size.height)) return;
    defaults->set(windowFrameKey(autosaveName), nlohmann::json{{"width", size.width}, {"height", size.height}});
}

}  // namespace sorvane::document
