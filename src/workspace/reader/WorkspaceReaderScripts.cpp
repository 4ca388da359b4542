/*
 * Returns the two page scripts as views of external constants, so a call copies no script text and
 * the caller owns nothing.
 */
#include "workspace/reader/WorkspaceReaderScripts.h"

namespace sorvane::workspace {

namespace reader_scripts {
extern const std::string_view WorkspaceLinkScriptJs;
extern const std::string_view WorkspaceReadingScriptJs;
}  // namespace reader_scripts

std::string_view workspaceLinkScript() { return reader_scripts::WorkspaceLinkScriptJs; }
std::string_view workspaceReadingScript() { return reader_scripts::WorkspaceReadingScriptJs; }

}  // namespace sorvane::workspace
