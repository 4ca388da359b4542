#pragma once

namespace sorvane::document::popups {

/// A rectangle on the desktop in logical pixels: a monitor's work area, or a
/// window's frame.
struct ScreenFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }

    bool operator==(const ScreenFrame&) const = default;
};

/// A whole-pixel size.
struct PixelSize {
    int width = 0;
    int height = 0;

    bool operator==(const PixelSize&) const = default;
};

/// A whole-pixel position.
struct PixelPoint {
    int x = 0;
    int y = 0;

    bool operator==(const PixelPoint&) const = default;
};

}  // namespace sorvane::document::popups
