#include "export/core/XMLWellFormedness.h"

#include <libxml/parser.h>

#include <climits>
#include <mutex>

namespace sorvane::exporting {

bool isWellFormedXML(std::string_view document)
{
    // libxml2 sets up its global tables on first use; doing that from two
    // threads at once is not safe in older releases.
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });
    if (document.size() > static_cast<std::size_t>(INT_MAX)) return false;
    // No XML_PARSE_NOENT, DTDLOAD or HUGE: entities stay references and the
    // parser keeps its size limits.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr parsed = xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, "UTF-8", options);
    if (!parsed) return false;
    xmlFreeDoc(parsed);
    return true;
}

}  // namespace sorvane::exporting
