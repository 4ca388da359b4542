#pragma once

namespace sorvane::document {

/// The width the centred reading column is laid out for, at zoom 1.
inline constexpr double kCenteredColumnWidth = 900;

/// How the preview pane places its web view horizontally. The web view's
/// trailing edge (and its scroll bar) always stays at the pane's trailing
/// edge; only the leading edge moves.
struct PreviewColumnLayout {
    /// Offset of the web view's leading edge from the pane's centre in the
    /// centred layout: zoom × −900 × 0.5.
    static double centeredLeadingConstant(double zoom);

    /// The web view's leading edge in a pane `paneWidth` wide: 0 in the full
    /// width layout; in the centred layout half the column left of the
    /// pane's centre, never before the pane's leading edge.
    static double leadingOffset(double paneWidth, double zoom, bool fullWidth);
};

}  // namespace sorvane::document
