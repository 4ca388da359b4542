#pragma once

#include "preview/assets/MarkdownAssetScheme.h"

#include <memory>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace sorvane::preview {

/// Serves the "md-asset" scheme in WebKit. The scheme is registered once
/// per web context, and each request is answered from the
/// MarkdownAssetScheme attached to the web view that made it. Requests are
/// answered off the main thread and finished on it: page libraries from
/// memory, document files streamed from their opened descriptor with their
/// length announced, and no cross-origin header. A request of a view without
/// a scheme fails. Main thread.
namespace MarkdownAssetSchemeHandler {

/// Registers the scheme in `context` (once; later calls do nothing), marks
/// it secure and CORS-enabled (so pages of the scheme load their own
/// fonts and scripts), and returns.
void registerFor(WebKitWebContext* context);

/// Makes `scheme` answer the requests of `webView`, for the view's lifetime
/// (the view keeps a reference). Replaces an earlier attachment.
void attach(WebKitWebView* webView, std::shared_ptr<MarkdownAssetScheme> scheme);

}  // namespace MarkdownAssetSchemeHandler

}  // namespace sorvane::preview
