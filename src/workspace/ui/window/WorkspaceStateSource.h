#pragma once

#include "platform/concurrency/MainLoop.h"
#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/window/core/WorkspaceLaunchOptions.h"

#include <memory>

namespace sorvane::workspace {

/// The one workspace state of the program: the standard settings domain, a
/// new folder access, the desktop keyring, the folder chooser and clipboard
/// of the desktop, and the models folder and catalogue that
/// "--model-acceptance" gives (the defaults without it). Main thread, once
/// GTK is initialised.
std::shared_ptr<WorkspaceState> makeProgramWorkspaceState(concurrency::MainLoop& main,
                                                          const WorkspaceLaunchOptions& options);

}  // namespace sorvane::workspace
