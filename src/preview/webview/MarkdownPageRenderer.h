#pragma once

#include "preview/webview/PageRenderer.h"

namespace sorvane::preview {

/// The application's page builder as a PageRenderer: the rendering core's
/// renderPage with the reader settings of the shared suite. Any thread.
PageRenderer markdownPageRenderer();

}  // namespace sorvane::preview
