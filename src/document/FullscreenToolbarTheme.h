#pragma once

#include "preview/core/ThemeColorsSetting.h"

#include <gtkmm/window.h>

#include <optional>

namespace sorvane::document {

/// The full-screen look of a document window's bar. The desktop draws no
/// scroll-edge pockets under a header bar, so there is nothing to restyle
/// and nothing to put back: both calls keep their place in the window's
/// life and change nothing. Main thread.
class FullscreenToolbarTheme {
public:
    void apply(Gtk::Window&, const std::optional<preview::ThemeColor>&) {}
    void restore() {}
};

}  // namespace sorvane::document
