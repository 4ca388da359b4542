#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::document::popups {

/// The diagram panel's title: "<heading> — Mermaid diagram" for a heading
/// that is not empty, else "Mermaid diagram" (localised).
std::string diagramWindowTitle(const std::optional<std::string>& heading);

/// `svg` with every "<script" and then every "</script", in any letter case,
/// written as text ("&lt;script", "&lt;/script").
std::string sanitizedSVG(std::string_view svg);

/// `text` with & < > " ' as character references, safe in element text and
/// in quoted attributes.
std::string escapedHTML(std::string_view text);

/// The page's Content-Security-Policy: nothing may load or run except the
/// script carrying `nonce`, inline styles and data: images.
std::string diagramContentSecurityPolicy(std::string_view nonce);

/// The self-contained page that shows `svg` (sanitised here) on a stage
/// that zooms with the wheel, pans by dragging and fits on the space bar;
/// its script carries `nonce`, which the page's policy names. The page
/// publishes `window.velmoraZoom(distance, x, y)` and `window.velmoraReset()`
/// once it has found the svg element.
std::string diagramPageHTML(std::string_view svg, std::string_view nonce);

}  // namespace sorvane::document::popups
