#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace sorvane::preview {

/// Lets Tab leave `view` once its page has no further focus stop. The
/// engine then hands the keyboard to the window's next control, but the
/// view keeps an unseen text view inside itself (it reads the platform's
/// key bindings through it), and that would take the focus: a text view of
/// no size, where Tab goes no further. The helper stays out of the focus
/// chain; it still reads the key bindings, which need no focus. Main thread.
void keepHelpersOutOfFocusChain(WebKitWebView* view);

}  // namespace sorvane::preview
