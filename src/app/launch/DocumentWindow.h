#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace sorvane::app {

/// What the application shell sees of one document window. Main thread.
class DocumentWindow {
public:
    virtual ~DocumentWindow() = default;

    /// The editor holds changes that are not saved yet.
    virtual bool hasUnsavedEditorChanges() const = 0;
    /// The editor is handing its text back and has not finished.
    virtual bool isEditorCommitInFlight() const = 0;
    /// Asks the user to save or discard the editor's changes (waiting for a
    /// commit in flight first) and calls `completion` once, on the main
    /// thread, with whether termination may proceed.
    virtual void confirmUnsavedChanges(std::function<void(bool proceed)> completion) = 0;

    /// Shows `folder` in the window's project navigator.
    virtual void openProjectFolder(const std::filesystem::path& folder) = 0;
    /// The folder the project navigator shows, if any.
    virtual std::optional<std::filesystem::path> projectFolder() const = 0;
    /// Switches to the source editor, focusing it when `autofocus`.
    virtual void enterEditMode(bool autofocus) = 0;

    /// Shows the window and brings it to the front.
    virtual void present() = 0;
    /// The window has the keyboard focus (it is the application's active window).
    virtual bool isKeyWindow() const = 0;
};

}  // namespace sorvane::app
