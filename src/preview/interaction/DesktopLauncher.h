#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace sorvane::preview::interaction {

/// The desktop's default applications: which one would open a link or a
/// file, and handing it over. Main thread. Tests replace it with a recorder.
class DesktopLauncher {
public:
    virtual ~DesktopLauncher() = default;

    /// The display name of the application that opens links like `uri`
    /// (by its scheme), or nothing when none is registered.
    virtual std::optional<std::string> applicationNameForURI(const std::string& uri) = 0;
    /// The display name of the application that opens `file` (by its content
    /// type), or nothing.
    virtual std::optional<std::string> applicationNameForFile(const std::filesystem::path& file) = 0;

    /// Opens `uri` in its default application; a failure is not reported.
    virtual void openURI(const std::string& uri) = 0;
    /// Opens `file` in its default application; a failure is not reported.
    virtual void openFile(const std::filesystem::path& file) = 0;
};

/// The launcher of GIO's default applications.
std::shared_ptr<DesktopLauncher> makeGioDesktopLauncher();

}  // namespace sorvane::preview::interaction
