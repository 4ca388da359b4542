#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::editor {

/// A warning alert shown as a sheet on the document window, as data.
struct EditSessionAlert {
    enum class Kind { unsavedChanges, unavailableFile, externalEdit };

    Kind kind = Kind::unsavedChanges;
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;  ///< in order; the first is the default

    bool operator==(const EditSessionAlert&) const = default;
};

/// A save panel shown as a sheet on the document window, as data.
struct EditSessionSavePanel {
    enum class Kind {
        permission,  ///< a refused write, retried at the location the user confirms
        newFile,     ///< a document without a file gets one
    };

    Kind kind = Kind::permission;
    std::optional<std::filesystem::path> directory;
    std::string nameField;
    std::string message;
    std::string prompt;                       ///< "" keeps the panel's own button text
    std::vector<std::string> allowedExtensions;  ///< empty: any file
    bool canCreateDirectories = false;

    bool operator==(const EditSessionSavePanel&) const = default;
};

/// Dialogs and the beep. Each presenter answers once, later, on the main
/// loop; never from inside the presenting call.
class EditSessionPromptPort {
public:
    virtual ~EditSessionPromptPort() = default;

    /// `answer` gets the index of the chosen button; any other value (closed
    /// without a choice) counts as the last, cancelling one.
    virtual void presentAlert(EditSessionAlert alert, std::function<void(std::size_t)> answer) = 0;
    /// `answer` gets the chosen file, or nothing when cancelled.
    virtual void presentSavePanel(EditSessionSavePanel panel,
                                  std::function<void(std::optional<std::filesystem::path>)> answer) = 0;
    /// The system beep for a refused action.
    virtual void beep() = 0;
};

}  // namespace sorvane::editor
