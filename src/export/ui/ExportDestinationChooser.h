#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace Gtk {
class Window;
}

namespace sorvane::exporting {

/// What the export asks of the file chooser.
struct ExportDestinationRequest {
    /// The window the chooser belongs to.
    Gtk::Window* parent = nullptr;
    /// Where it starts; none leaves it to the chooser.
    std::optional<std::filesystem::path> folder;
    /// The proposed file name, with the format's extension.
    std::string proposedName;
    /// The one file type it offers.
    std::string mimeType;
    /// That type's name in the chooser's filter.
    std::string typeName;
};

/// Asks where to write; the answer is the chosen path, or none when the
/// user cancelled. The answer comes later, on the main thread.
using ChooseExportDestination =
    std::function<void(const ExportDestinationRequest& request, std::function<void(std::optional<std::filesystem::path>)> answer)>;

/// The desktop's save chooser (`Gtk::FileChooserNative`, through the
/// portal where one runs), titled "Export", confirming with "Export",
/// allowed to make folders.
ChooseExportDestination nativeExportDestinationChooser();

}  // namespace sorvane::exporting
