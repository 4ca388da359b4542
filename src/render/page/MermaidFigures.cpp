/*
 * Turns Mermaid code blocks in rendered HTML into figures with zoom and window controls, and
 * builds the scripts that draw them. The HTML side runs a cheap marker search first, then a
 * pattern whose captures fill the figure markup. The script side joins the vendored library with a
 * controller expression, either inline in the page, loaded on demand, or as one text for
 * evaluation. Without the library file, the page script shows an error message instead. Constant
 * texts are built on first use and kept, so their localized labels stay as they were at that
 * moment.
 */
#include "render/page/MermaidFigures.h"

#include "platform/l10n/Localization.h"
#include "render/HTMLEscaping.h"
#include "render/MarkdownHTMLUtils.h"
#include "render/page/detail/EmbeddedRendererScripts.h"

#include <cstring>

namespace sorvane::render::MarkdownHTML {
namespace {

// The buttons draw their glyphs instead of naming characters that common
// Linux fonts lack (U+26F6, U+2922), which would paint as missing-glyph boxes.
constexpr std::string_view kGlyphStart =
    "<svg class=\"md-glyph\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
    "stroke-linecap=\"round\" stroke-linejoin=\"round\" aria-hidden=\"true\">";
// Four corners, as U+26F6.
constexpr std::string_view kPopupDrawing = "<path d=\"M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5\"></path>";
// A double arrow from the lower left to the upper right, as U+2922.
constexpr std::string_view kFillDrawing = "<path d=\"M5 19 19 5M12 5h7v7M5 12v7h7\"></path>";

std::string glyph(std::string_view drawing)
{
    return std::string(kGlyphStart) + std::string(drawing) + "</svg>";
}

// The strings are already escaped for attributes, so appendFigure() inserts them as they are.
struct FigureLabels {
    std::string figure;
    std::string zoomOut;
    std::string reset;
    std::string zoomIn;
    std::string fill;
    std::string popup;
};

// Looked up anew on each call, unlike the labels inside the cached scripts.
FigureLabels currentLabels()
{
    return FigureLabels{
        escapeHTMLAttribute(SV_L10N("Mermaid diagram", "Mermaid diagram accessibility label")),
        escapeHTMLAttribute(SV_L10N("Zoom Out", "Mermaid diagram control")),
        escapeHTMLAttribute(SV_L10N("Reset zoom", "Mermaid diagram control")),
        escapeHTMLAttribute(SV_L10N("Zoom In", "Mermaid diagram control")),
        escapeHTMLAttribute(SV_L10N("Fill width", "Mermaid diagram control")),
        escapeHTMLAttribute(SV_L10N("Open in Window", "Mermaid diagram control")),
    };
}

void appendFigure(std::string& out, std::string_view preAttributes, std::string_view code, const FigureLabels& labels)
{
    out += "<figure";
    // The captured attributes of the pre element bring their own leading space, so none is added
    // here.
    out += preAttributes;
    out += " class=\"mermaid-figure\" tabindex=\"0\" role=\"img\" aria-label=\"" + labels.figure + "\">\n";
    out += "<div class=\"mermaid-stage\"><div class=\"mermaid\">\n";
    // The code comes from HTML that is already escaped, so it goes in unchanged; escaping it again
    // would turn "&gt;" into "&amp;gt;" and break the diagram's arrows.
    out += code;
    out += "\n</div></div>\n";
    out += "<div class=\"mermaid-hud\" aria-hidden=\"true\">\n<div class=\"mermaid-hud-group mermaid-hud-zoom\">\n";
    // The data-mm-act value names the action of each button. The buttons have tabindex -1, which
    // leaves the figure itself as the tab stop.
    out += "<button type=\"button\" class=\"mermaid-hud-btn\" data-mm-act=\"out\" tabindex=\"-1\" aria-label=\"" +
           labels.zoomOut + "\">\u2212</button>\n";
    out += "<button type=\"button\" class=\"mermaid-hud-btn mermaid-hud-level\" data-mm-act=\"reset\" tabindex=\"-1\" "
           "aria-label=\"" + labels.reset + "\">100%</button>\n";
    out += "<button type=\"button\" class=\"mermaid-hud-btn\" data-mm-act=\"in\" tabindex=\"-1\" aria-label=\"" +
           labels.zoomIn + "\">+</button>\n</div>\n";
    out += "<div class=\"mermaid-hud-group mermaid-hud-actions\">\n";
    out += "<button type=\"button\" class=\"mermaid-hud-btn mermaid-hud-width\" data-mm-act=\"width\" tabindex=\"-1\" "
           "aria-label=\"" + labels.fill + "\" aria-pressed=\"false\" title=\"" + labels.fill +
           "\"><span class=\"mermaid-hud-width-symbol\" data-mm-symbol=\"fill\" aria-hidden=\"true\">" +
           glyph(kFillDrawing) + "</span></button>\n";
    out += "<button type=\"button\" class=\"mermaid-hud-btn mermaid-hud-popup\" data-mm-act=\"popup\" tabindex=\"-1\" "
           "aria-label=\"" + labels.popup + "\" title=\"" + labels.popup + "\">" + glyph(kPopupDrawing) + "</button>";
    out += "\n</div>\n</div>\n</figure>";
}

// Checks only that the file exists; reading it can still fail later.
bool hasMermaidLibrary() { return vendorFileURL("mermaid.min", "js", "Vendor/Mermaid").has_value(); }

}  // namespace

// Group 1 is the attribute text of the pre element and group 2 the diagram source. The source is
// matched lazily, so two blocks in one page give two matches instead of one that spans both.
const platform::RegularExpression& mermaidFigurePattern()
{
    static const platform::RegularExpression pattern(
        R"(<pre\b([^>]*)>\s*<code\b[^>]*class="[^"]*\blanguage-mermaid\b[^"]*"[^>]*>([\s\S]*?)</code>\s*</pre>)");
    return pattern;
}

namespace {

// Found with memmem: a search led by the first letter stops at every "l" of
// a page that runs to megabytes.
bool mayHoldMermaid(std::string_view html)
{
    static constexpr std::string_view kMarker = "language-mermaid";
    return memmem(html.data(), html.size(), kMarker.data(), kMarker.size()) != nullptr;
}

}  // namespace

// The flag tells whether any figure was made; when it is false, the text is a plain copy of the
// input.
std::pair<std::string, bool> renderMermaidFigures(std::string_view html)
{
    if (!mayHoldMermaid(html)) return {std::string(html), false};
    const auto matches = mermaidFigurePattern().allMatches(html);
    if (matches.empty()) return {std::string(html), false};
    const FigureLabels labels = currentLabels();
    std::string out;
    // A guess at the markup added per figure. It only saves reallocations, and a longer result
    // still fits.
    out.reserve(html.size() + matches.size() * 1200);
    std::size_t copied = 0;
    for (const auto& match : matches) {
        // Copies the text between the previous match and this one; `copied` marks the end of the
        // input already dealt with.
        out.append(html.substr(copied, match.range().begin - copied));
        appendFigure(out, match.text(html, 1), match.text(html, 2), labels);
        copied = match.range().end;
    }
    out.append(html.substr(copied));
    return {std::move(out), true};
}

bool replaceMermaidFigures(std::string& html)
{
    // Repeats the test made inside renderMermaidFigures() so that a page without the marker is not
    // copied just to report false.
    if (!mayHoldMermaid(html)) return false;
    auto [figures, found] = renderMermaidFigures(html);
    // `html` is assigned only when a figure was made, so a mere mention of the marker leaves it
    // untouched.
    if (found) html = std::move(figures);
    return found;
}

// A call expression with no closing semicolon, so that callers can place it on the right of an
// assignment. Its value is the controller object whose bootstrap member the page scripts use.
const std::string& mermaidBootstrap()
{
    static const std::string text = std::string(detail::MermaidControllerJs) + "(" +
                                    jsonStringLiteral(SV_L10N("Fill width", "Mermaid diagram control")) + ", " +
                                    jsonStringLiteral(SV_L10N("Fit diagram", "Mermaid diagram control")) + ")";
    return text;
}

const std::string& mermaidRuntimeScript()
{
    // The closing "void 0" makes the whole script evaluate to undefined, so no library or
    // controller object is handed back as its result. An unreadable library leaves an empty string
    // in its place, with the controller still following.
    static const std::string text = vendorFileText("mermaid.min", "js", "Vendor/Mermaid").value_or(std::string()) +
                                    "\n" + mermaidBootstrap() + ";\nvoid 0;";
    return text;
}

const std::string& mermaidFallbackScript()
{
    static const std::string script = [] {
        const std::string message = SV_L10N("Mermaid renderer is unavailable.\n\n", "Mermaid rendering error");
        std::string text = "<script>\nwindow.addEventListener('load', function () {\n";
        // Written as a JSON literal, so the line feeds and any quotes in the translated message
        // cannot end the JavaScript string early.
        text += "    var message = " + jsonStringLiteral(message) + ";\n";
        text += "    document.querySelectorAll('.mermaid').forEach(function (element) {\n";
        text += "        element.classList.add('mermaid-error');\n";
        // Puts the message in front of the diagram source, which stays readable. Assigning
        // textContent keeps both as text instead of parsing them as markup.
        text += "        element.textContent = message + element.textContent;\n";
        text += "    });\n});\n</script>";
        return text;
    }();
    return script;
}

// Fills one member of the pair and leaves the other empty: the fallback and lazy scripts go in the
// first, the inline library in the second.
ScriptPair mermaidScript(bool lazy)
{
    if (!hasMermaidLibrary()) return {mermaidFallbackScript(), ""};
    if (lazy) {
        std::string head = "<script>\n(function() {\n    var mm = null;\n";
        head += "    window.VelmoraLazy.lazyRenderer({\n";
        head += "        src: '" + vendorAssetURL("mermaid.min.js") + "',\n";
        head += "        run: function () {\n";
        // The controller is created on the first run and reused afterwards. It is not built at
        // page load, because the library named in src is not inline here.
        head += "            if (!mm) mm = " + escapedScriptText(mermaidBootstrap()) + ";\n";
        head += "            mm.bootstrap();\n        },\n";
        head += "    });\n})();\n</script>";
        return {head, ""};
    }
    std::string body = "<script>\n";
    body += escapedScriptText(vendorFileText("mermaid.min", "js", "Vendor/Mermaid").value_or(std::string()));
    body += "\n\nconst __xqvMermaid = " + escapedScriptText(mermaidBootstrap()) + ";\n";
    // Registration is skipped when the page does not offer the hook, so the script also works
    // without it.
    body += "if (window.Velmora && typeof window.Velmora.registerReapplier === 'function') {\n";
    body += "    window.Velmora.registerReapplier(__xqvMermaid.bootstrap);\n}\n";
    // While the page is still being parsed, drawing waits for DOMContentLoaded. Later than that,
    // the event may already have fired and a listener would never run, so bootstrap is called at
    // once.
    body += "if (document.readyState === 'loading') {\n";
    body += "    document.addEventListener('DOMContentLoaded', __xqvMermaid.bootstrap, { once: true });\n";
    body += "} else {\n    __xqvMermaid.bootstrap();\n}\n</script>";
    return {"", body};
}

}  // namespace sorvane::render::MarkdownHTML
