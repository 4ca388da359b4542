#include "export/scripts/ExportScripts.h"

#include <string_view>

namespace sorvane::exporting::ExportScripts {

namespace detail {
extern const std::string_view BookContentJs;
extern const std::string_view BookPicturesJs;
extern const std::string_view MermaidRerenderJs;
extern const std::string_view PreviewCloneJs;
extern const std::string_view PrintFidelityJs;
extern const std::string_view TableFitJs;
}  // namespace detail

const std::string& previewCloneScript()
{
    static const std::string script(detail::PreviewCloneJs);
    return script;
}

const std::string& printFidelityScript()
{
    static const std::string script(detail::PrintFidelityJs);
    return script;
}

const std::string& mermaidRerenderScript()
{
    static const std::string script(detail::MermaidRerenderJs);
    return script;
}

const std::string& tableFitScript()
{
    // A block of its own, so the texts around it in the paper layout keep
    // their names apart from its names.
    static const std::string script = "{\n" + std::string(detail::TableFitJs) + "\n}\n";
    return script;
}

const std::string& paperLayoutScript()
{
    // The table part ends the script early on a page without an article,
    // leaving the zoom at 1.
    static const std::string script =
        "document.body.style.zoom = \"1\";\n"
        "document.body.style.width = `${width}px`;\n"
        "document.body.style.fontSize = `${pointSize}pt`;\n"
        "await document.fonts.ready;\n" +
        tableFitScript() + "document.body.style.zoom = String(scale);\nreturn null;\n";
    return script;
}

const std::string& bookPicturesScript()
{
    static const std::string script(detail::BookPicturesJs);
    return script;
}

const std::string& bookContentScript()
{
    static const std::string script(detail::BookContentJs);
    return script;
}

}  // namespace sorvane::exporting::ExportScripts
