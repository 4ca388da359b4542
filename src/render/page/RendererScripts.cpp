/*
 * Builds the script and style elements that colour code and render math, joining vendored library
 * files to embedded page functions. Both builders first check that the main library file exists,
 * then either register a lazy loader with window.VelmoraLazy or write the library into the body
 * ahead of the code that calls it. The inline route ends in a shared tail that starts the
 * renderer, and library text passes through the escaping step on its way into an element.
 */
#include "render/page/RendererScripts.h"

#include "platform/l10n/Localization.h"
#include "render/MarkdownHTMLUtils.h"
#include "render/page/detail/EmbeddedRendererScripts.h"
#include "render/page/detail/InlineFonts.h"

namespace sorvane::render::MarkdownHTML {
namespace {

std::string libraryText(std::string_view name, std::string_view extension, std::string_view subdirectory)
{
    // A missing file reads as empty text, so mathScript() then writes an empty style element and
    // carries on.
    return vendorFileText(name, extension, subdirectory).value_or(std::string());
}

std::string libraryScriptElement(std::string_view name, std::string_view subdirectory)
{
    const auto text = vendorFileText(name, "js", subdirectory);
    if (!text) return {};
    return "<script>" + escapedScriptText(*text) + "</script>";
}

// Registers the renderer with the page script so it runs again after every
// update, and runs it once the document is ready.
std::string inlineStartTail(std::string_view function)
{
    // Closes the function wrapper and script element that the caller's prefix opened, so the two
    // must be joined. The name is written unquoted and resolves inside that wrapper.
    std::string tail;
    tail += "\n    if (window.Velmora && typeof window.Velmora.registerReapplier === 'function') {\n";
    tail += "        window.Velmora.registerReapplier(" + std::string(function) + ");\n    }\n";
    // DOMContentLoaded fires only once, so a script that runs after parsing must call the function
    // directly.
    tail += "    if (document.readyState === 'loading') {\n";
    tail += "        document.addEventListener('DOMContentLoaded', " + std::string(function) + ", { once: true });\n";
    tail += "    } else {\n        " + std::string(function) + "();\n    }\n";
    tail += "})();\n</script>";
    return tail;
}

// Replaces each element's text by a message above its former text at the
// window's load event.
std::string fallbackScript(std::string_view selector, std::string_view errorClass, const std::string& message)
{
    std::string script = "<script>\nwindow.addEventListener('load', function () {\n";
    script += "    var message = " + jsonStringLiteral(message) + ";\n";
    script += "    document.querySelectorAll(" + jsonStringLiteral(selector) + ").forEach(function (element) {\n";
    script += "        element.classList.add(" + jsonStringLiteral(errorClass) + ");\n";
    // Assigning textContent keeps the former text as plain text, so its "<" is not parsed as
    // markup.
    script += "        element.textContent = message + element.textContent;\n";
    script += "    });\n});\n</script>";
    return script;
}

}  // namespace

std::string escapedScriptText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (;;) {
        const std::size_t found = text.find("</script", at);
        if (found == std::string_view::npos) break;
        out.append(text.substr(at, found - at));
        out += "<\\/script";
        // Skips the 8 characters of "</script". For "a</script>b" the match is at 1, the search
        // resumes at 9, and ">b" is appended after the loop.
        at = found + 8;
    }
    out.append(text.substr(at));
    return out;
}

std::string vendorAssetURL(std::string_view fileName) { return "md-asset:///__vendor/" + std::string(fileName); }

ScriptPair highlightScript(bool lazy)
{
    if (!vendorFileURL("highlight.min", "js", "Vendor/Highlight")) return {};
    std::string prefix = "<script>\n(function() {\n    ";
    prefix += detail::HighlightFunctionsJs;
    if (lazy) {
        std::string head = prefix;
        head += "\n    window.VelmoraLazy.lazyRenderer({\n";
        head += "        src: '" + vendorAssetURL("highlight.min.js") + "',\n";
        head += "        run: highlightAll,\n";
        head += "    });\n})();\n</script>";
        return {head, ""};
    }
    // The library element comes first because inline scripts run in document order.
    std::string body = libraryScriptElement("highlight.min", "Vendor/Highlight") + "\n";
    body += prefix + inlineStartTail("highlightAll");
    return {"", body};
}

ScriptPair mathScript(bool lazy)
{
    // The fallback can sit in the head in both forms, as it looks for formulas only at the load
    // event.
    if (!vendorFileURL("katex.min", "js", "Vendor/KaTeX")) return {mathFallbackScript(), ""};
    const std::string css = libraryText("katex.min", "css", "Vendor/KaTeX");
    // Only the inline form pays for rewriting the stylesheet's fonts.
    std::string head = "<style>" + (lazy ? css : detail::stylesheetWithInlineFonts(css)) + "</style>";
    const std::string functions = "<script>\n(function() {\n    " + std::string(detail::MathRendererJs);
    if (lazy) {
        head += "\n" + functions;
        head += "\n    window.VelmoraLazy.lazyRenderer({\n";
        head += "        src: '" + vendorAssetURL("katex.min.js") + "',\n";
        head += "        extras: ['" + vendorAssetURL("copy-tex.min.js") + "'],\n";
        head += "        run: renderMath,\n";
        head += "    });\n})();\n</script>";
        return {head, ""};
    }
    std::string body = libraryScriptElement("katex.min", "Vendor/KaTeX") + "\n";
    body += functions + inlineStartTail("renderMath") + "\n";
    // Follows katex.min; a missing copy-tex adds nothing and leaves the math working.
    body += libraryScriptElement("copy-tex.min", "Vendor/KaTeX");
    return {head, body};
}

const std::string& mathFallbackScript()
{
    // Built at the first call, so the message keeps that moment's language for the whole process.
    static const std::string script =
        fallbackScript(".math", "math-error", SV_L10N("KaTeX renderer is unavailable.\n\n", "Math rendering error"));
    return script;
}

const std::string& domPurifyScript()
{
    // A file missing at the first call stays an empty text until the process ends.
    static const std::string script = libraryScriptElement("purify.min", "Vendor/DOMPurify");
    return script;
}

const std::string& morphdomScript()
{
    static const std::string script = libraryScriptElement("morphdom.min", "Vendor/Morphdom");
    return script;
}

}  // namespace sorvane::render::MarkdownHTML
