#pragma once

#include <string>

namespace sorvane::render::MarkdownHTML {

// ---- The page stylesheet ------------------------------------------------------------
//
// One stylesheet carried by every page: typography, the light and dark
// palettes, the look of every block the formatter writes and every control
// the page scripts add, and a paper layout for printing. Reader settings
// override its custom properties from style elements placed after it. Every
// text is built once per process on first use; any thread. Lengths derive
// from a 14 px body and are written in the shortest form that reads back as
// the same double, independent of the process locale.

/// The core rules, the highlight class rules and the table rules, joined by
/// line feeds.
const std::string& baseStylesheet();

const std::string& coreStylesheet();
const std::string& tableStylesheet();
const std::string& highlightClassRules();

/// The gutter rules for ordered lists whose last number has 3 to 9 digits.
const std::string& orderedListDigitRules();

/// Rules for exports that must look like the preview, active under the root
/// class "velmora-print-fidelity".
const std::string& printFidelityCSS();

}  // namespace sorvane::render::MarkdownHTML
