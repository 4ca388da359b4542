#pragma once

namespace sorvane::workspace {

/// Installs the workspace window's own style sheet (type sizes and weights
/// of the header bar and sidebar, the accent colour) on the default display,
/// once. Main thread, with a display.
void installWorkspaceWindowStyle();

}  // namespace sorvane::workspace
