#pragma once

#include "export/core/FileExportSource.h"

#include <functional>

namespace Gtk {
class Window;
}

namespace sorvane::exporting {

/// Shows `error` in a modal alert over `parent` with an OK button and
/// returns it; `dismissed` runs once it is closed. A cancellation (a closed
/// export session) is never shown: null, and `dismissed` does not run. The
/// alert is destroyed when it is answered or its parent goes (or by
/// `gtk_window_destroy`); `dismissed` runs then too. Main thread.
Gtk::Window* presentExportError(Gtk::Window& parent, const ExportError& error, std::function<void()> dismissed = {});

}  // namespace sorvane::exporting
