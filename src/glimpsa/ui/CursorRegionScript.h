#pragma once

#include <string_view>

namespace sorvane::glimpsa::ui {

/// The user script that reports the page's link and text rectangles to the
/// "velmoraCursorRegions" handler; stops at once without that handler.
std::string_view cursorRegionScript();

}  // namespace sorvane::glimpsa::ui
