/*
 * Chooses a folder from normalized path text alone, falling back to the project when the
 * document's path has no parent part.
 */
#include "panels/core/SidebarFolder.h"

#include "panels/core/ProjectFileIndex.h"

#include <string>

namespace sorvane::panels {

namespace fs = std::filesystem;

std::optional<fs::path> pendingFolderURL(const std::optional<fs::path>& projectFolder,
                                         const std::optional<fs::path>& document)
{
    std::optional<fs::path> project;
    if (projectFolder) project = standardizedFolder(*projectFolder);
    if (!document) return project;
    const fs::path file = standardizedFolder(*document);
    if (project) {
        const std::string base = project->string();
        // The closing slash keeps project "/a/app" from claiming "/a/app2/x.md"; the root "/"
        // already ends in one.
        const std::string prefix = base.ends_with('/') ? base : base + '/';
        if (file.string().starts_with(prefix)) return project;
    }
    if (file.parent_path().empty()) return project;
    return file.parent_path();
}

}  // namespace sorvane::panels
