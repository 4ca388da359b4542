#pragma once

#include <string>
#include <string_view>

namespace sorvane::render::MarkdownHTML {

// ---- The preview page's script ---------------------------------------------

/// The one script element every preview page carries in its head, after the
/// DOMPurify and morphdom elements: it owns `window.Velmora` (update, copy as
/// Markdown, reappliers), `window.VelmoraHost`, `window.VelmoraPerf` and the
/// lazy loader `window.VelmoraLazy`, and talks to the application through the
/// "velmoraHost" script message handler. Built once per process on first use,
/// with the labels localised at that moment; any thread; never fails.
const std::string& pageScript();

/// A JavaScript function expression `(fragment, headingSelector)` that
/// answers the element a URL fragment names in a rendered page (by id, else
/// by anchor name, else by heading slug or title, else the document for "top"
/// or ""), or null.
std::string_view fragmentTargetFunction();

/// The link schemes whose links lose their href when an article is sanitised,
/// joined by "|" for a regular expression: the schemes that run code or reach
/// local data.
const std::string& blockedLinkSchemePattern();

}  // namespace sorvane::render::MarkdownHTML
