#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::editor::EditorHTML {

// ---- The editor page ---------------------------------------------------------
//
// The source editor is one self-contained HTML page: its stylesheet, the
// Mermaid library, the editor bundle and a small bridge script inline. The
// bridge defines window.__mdLoadEditor(markdown, baseAddress), which (re)creates
// the editor and posts "ready", and window.__mdEditor, which forwards the
// application's calls to the editor; messages go to the script message
// handler named by the configuration.

/// Fixed design values of the page: a 14 px body with line height 1.5.
inline constexpr double kBodySize = 14.0;
inline constexpr double kLineHeight = 1.5;
inline constexpr double kCodeLanguageControlHeight = 28.0;

/// The preview's block margins, handed to the bundle as its "spacing"
/// option so that blank lines between blocks keep blocks where the preview
/// has them.
struct Spacing {
    double line = kBodySize * kLineHeight;
    double blankGap = 4.0;
    double paragraph = kBodySize * 0.8;
    double quote = kBodySize * 1.2;
    double alert = kBodySize * 1.6;
    double table = kBodySize * 1.6;
    double hr = kBodySize * 0.8;
    bool operator==(const Spacing&) const = default;
};

struct Configuration {
    bool fullWidth = false;                          ///< no maximum width of the content column
    std::string lightPageBackground = "transparent";  ///< CSS colour, inserted raw
    std::string darkPageBackground = "transparent";   ///< CSS colour, inserted raw
    std::string themeOverrideCSS;                     ///< inserted raw after the stylesheet
    bool usesPageScrolling = false;                   ///< the web view scrolls the page itself
    std::string bridgeName = "mdEditorHost";          ///< the script message handler
    bool operator==(const Configuration&) const = default;
};

/// The "spacing" option as a script object literal, numbers in their
/// shortest form with a point ("21.0", "11.200000000000001").
std::string spacingLiteral(const Spacing& spacing = {});

/// The bridge script: defines the page globals, then creates the editor for
/// `markdown` with `baseFolder`'s asset base (or none). Texts are passed as
/// script literals; `expandLabel` is the Expand button's text.
std::string bridgeScript(std::string_view markdown, const std::optional<std::filesystem::path>& baseFolder,
                         const Configuration& configuration, std::string_view expandLabel);

/// The whole page. `editorScript` and `mermaidScript` go in raw (the build
/// checks they hold no script tags); without `mermaidScript` the page has no
/// Mermaid elements. With `baseFolder` the head gets a base element with its
/// asset base address. Pure apart from the localised Expand label; any
/// thread.
std::string page(std::string_view markdown, std::string_view editorScript,
                 const std::optional<std::string>& mermaidScript,
                 const std::optional<std::filesystem::path>& baseFolder, const Configuration& configuration);

}  // namespace sorvane::editor::EditorHTML
