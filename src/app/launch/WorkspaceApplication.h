#pragma once

namespace sorvane::app {

/// What the application shell asks of the workspace window. Main thread.
class WorkspaceApplication {
public:
    virtual ~WorkspaceApplication() = default;
    /// Creates and shows the workspace window the first time; later calls
    /// only bring it forward.
    virtual void start() = 0;
    /// Brings the workspace window forward when it exists; otherwise nothing.
    virtual void showMainWindow() = 0;
    /// Shows the settings window.
    virtual void showSettings() = 0;
};

}  // namespace sorvane::app
