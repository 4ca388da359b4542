#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace sorvane::workspace {

/// The folder chooser the workspace state opens a library with. The window
/// supplies a dialog over itself; tests a fake that answers on demand.
/// Main thread.
class FolderPicker {
public:
    using Completion = std::function<void(std::optional<std::filesystem::path> folder)>;

    virtual ~FolderPicker() = default;
    /// Shows a chooser of one folder with `acceptLabel` on its accept button
    /// and `message` as its title, and returns at once; `done` runs later on
    /// the main thread with the chosen folder, or nothing when the user
    /// cancelled. A chooser that cannot be shown answers nothing.
    virtual void chooseFolder(std::string acceptLabel, std::string message, Completion done) = 0;
};

}  // namespace sorvane::workspace
