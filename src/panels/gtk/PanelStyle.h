#pragma once

namespace sorvane::panels {

/// Installs, once per process, the look of the panels' marked rows: the
/// theme's selection colour on the marked row's title.
void installPanelStyle();

}  // namespace sorvane::panels
