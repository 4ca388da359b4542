#pragma once

#include "render/highlighter/VendorFiles.h"

#include <string>
#include <string_view>

namespace sorvane::render::MarkdownHTML {

// ---- Renderer scripts ---------------------------------------------------------
//
// Each in-page renderer (code colouring, math, diagrams) comes as a pair of
// texts for the page. The lazy form, for the preview page, puts a small
// loader into the head that fetches the library through the "md-asset"
// scheme after the first paint. The inline form, for pages written to
// files, embeds the library itself in the body part. Pairs are rebuilt on
// each call and read the library files each time; the constant texts below
// are built once per process. Any thread; nothing fails: a missing library
// gives an empty text or a fallback script.

struct ScriptPair {
    std::string head;
    std::string body;
    bool operator==(const ScriptPair&) const = default;
};

/// Library text for a script element: every "</script" written as
/// "<\/script", so the text cannot end its element early.
std::string escapedScriptText(std::string_view text);

/// "md-asset:///__vendor/" + the file name, the URL the lazy loaders fetch.
std::string vendorAssetURL(std::string_view fileName);

/// highlight.js and the page's highlight functions; two empty texts without
/// "highlight.min.js".
ScriptPair highlightScript(bool lazy);

/// KaTeX, its stylesheet and copy-tex; the fallback script without
/// "katex.min.js".
ScriptPair mathScript(bool lazy);

/// Shows, at the page's load event, the localised "renderer unavailable"
/// message above each formula's TeX.
const std::string& mathFallbackScript();

/// DOMPurify and morphdom as script elements; empty when the file is missing.
const std::string& domPurifyScript();
const std::string& morphdomScript();

}  // namespace sorvane::render::MarkdownHTML
