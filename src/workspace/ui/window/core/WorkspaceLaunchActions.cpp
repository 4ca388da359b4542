#include "workspace/ui/window/core/WorkspaceLaunchActions.h"

#include "platform/log/Logger.h"
#include "workspace/state/WorkspaceState.h"

#include <filesystem>
#include <system_error>

namespace sorvane::workspace {

bool openLaunchFolder(WorkspaceState& state, const std::string& value)
{
    std::error_code error;
    const std::filesystem::path folder(value);
    if (!std::filesystem::is_directory(folder, error) || error) {
        static const platform::Logger logger{platform::appSubsystem(), "workspace"};
        logger.notice("--open-folder: not a directory: {}", value);
        return false;
    }
    state.openFolderAsLibrary(folder);
    return true;
}

}  // namespace sorvane::workspace
