#pragma once

#include "workspace/state/WorkspaceState.h"

#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include <memory>

namespace sorvane::workspace {

/// The settings window as the application controller drives it: made on
/// first use and kept; present() shows it (on the state's `settingsPane`),
/// close() only hides it.
class WorkspaceSettingsWindowHandle {
public:
    virtual ~WorkspaceSettingsWindowHandle() = default;
    virtual void present() = 0;
    virtual void close() = 0;
    virtual Gtk::Window& window() = 0;
};

std::unique_ptr<WorkspaceSettingsWindowHandle> makeWorkspaceSettingsWindow(
    const std::shared_ptr<WorkspaceState>& state, Gtk::Application& application);

}  // namespace sorvane::workspace
