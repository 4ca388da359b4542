/*
 * Derives the default manifest folder from platform::dataHome(), asking for it anew on each call.
 */
#include "workspace/github/StarsImportValues.h"

#include "platform/paths/XdgPaths.h"

namespace sorvane::workspace {

std::filesystem::path StarsImportConfiguration::defaultManifestDirectory() {
    return platform::dataHome() / "sorvane" / "StarsImport";
}

}  // namespace sorvane::workspace
