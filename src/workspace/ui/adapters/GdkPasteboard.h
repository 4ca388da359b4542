#pragma once

#include "workspace/state/Pasteboard.h"

#include <gdkmm/display.h>

namespace sorvane::workspace {

/// The clipboard of a display: the workspace window's. Main thread.
class GdkPasteboard final : public Pasteboard {
public:
    /// Null: the default display at the time of each copy.
    explicit GdkPasteboard(Glib::RefPtr<Gdk::Display> display = {}) : display_(std::move(display)) {}

    void setPlainText(std::string_view text) override;

private:
    Glib::RefPtr<Gdk::Display> display_;
};

}  // namespace sorvane::workspace
