#include "workspace/ui/window/core/WorkspaceLaunchActions.h"

#include "platform/log/Logger.h"
#include "workspace/library/FileURL.h"
#include "workspace/state/WorkspaceState.h"

#include <filesystem>
#include <system_error>

namespace sorvane::workspace {

bool openLaunchFolder(WorkspaceState& state, const std::string& value)
{
    std::error_code error;
    // Taken from the working directory now: the library keeps and stores the
    // folder's full path, which a later launch from elsewhere still finds.
    const auto folder = standardizedFileURL(std::filesystem::path(value));
    // An empty value names no folder, though it would resolve to the working directory.
    if (value.empty() || !std::filesystem::is_directory(folder, error) || error) {
        static const platform::Logger logger{platform::appSubsystem(), "workspace"};
        logger.notice("--open-folder: not a directory: {}", value);
        return false;
    }
    state.openFolderAsLibrary(folder);
    return true;
}

}  // namespace sorvane::workspace
