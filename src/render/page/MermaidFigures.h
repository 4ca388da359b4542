#pragma once

#include "platform/text/RegularExpression.h"
#include "render/page/RendererScripts.h"

#include <string>
#include <string_view>
#include <utility>

namespace sorvane::render::MarkdownHTML {

// ---- Mermaid figures ------------------------------------------------------------
//
// Fenced blocks of the language "mermaid" become figures: a stage holding the
// escaped diagram source, which the page's controller replaces by the drawn
// diagram when it comes near the viewport, and a zoom overlay. Any thread.

/// A pre element whose code element has the class "language-mermaid": the
/// pre's attributes (group 1) and the code's content (group 2).
const platform::RegularExpression& mermaidFigurePattern();

/// The HTML with every Mermaid code block replaced by its figure (the pre's
/// attributes, source positions included, move to the figure), and whether
/// there was one. HTML without "language-mermaid" comes back unchanged.
std::pair<std::string, bool> renderMermaidFigures(std::string_view html);

/// renderMermaidFigures in place: HTML without a Mermaid block is left as it
/// is, without a copy. Whether there was one.
bool replaceMermaidFigures(std::string& html);

/// The controller: a JavaScript expression whose value is `{ bootstrap }`;
/// evaluating it also defines `window.Velmora.mermaidRenderAll`. Built once.
const std::string& mermaidBootstrap();

/// The Mermaid library, a line feed, the controller, ";" LF "void 0;": for a
/// page that paginates in a view of its own. Built once.
const std::string& mermaidRuntimeScript();

/// Shows, at the page's load event, the localised "renderer unavailable"
/// message above each diagram's source. Built once.
const std::string& mermaidFallbackScript();

/// The loader (lazy) or the embedded library and controller (inline); the
/// fallback script without "mermaid.min.js".
ScriptPair mermaidScript(bool lazy);

}  // namespace sorvane::render::MarkdownHTML
