#include "render/settings/StyleElementScript.h"

#include "render/MarkdownHTMLUtils.h"

namespace sorvane::preview {

std::string styleElementReplacementScript(std::string_view elementId, std::string_view css) {
    const std::string id = render::jsonStringLiteral(elementId);
    std::string script;
    script += "(function () {\n";
    script += "    var style = document.getElementById(" + id + ");\n";
    script += "    if (!style) {\n";
    script += "        style = document.createElement(\"style\");\n";
    script += "        style.id = " + id + ";\n";
    script += "        document.head.appendChild(style);\n";
    script += "    }\n";
    // Writing the same text again would still make the page restyle every
    // element, and the preview sends it after each update.
    script += "    var css = " + render::jsonStringLiteral(css) + ";\n";
    script += "    if (style.textContent !== css) style.textContent = css;\n";
    script += "})();";
    return script;
}

}  // namespace sorvane::preview
