#pragma once

#include <string>

namespace sorvane::workspace {

class WorkspaceState;

/// The folder of "--open-folder": when `value` names a directory (a link to
/// one counts), it becomes the library on the guide route with an empty
/// query, replacing any library being restored. Otherwise the line
/// "--open-folder: not a directory: " + value goes to the log (and so to
/// standard error) and nothing changes. True when the folder was opened.
/// A relative `value` is taken from the working directory: the library gets
/// the folder's absolute, lexically normal path (links are kept as named).
bool openLaunchFolder(WorkspaceState& state, const std::string& value);

}  // namespace sorvane::workspace
