#include "export/core/XMLWellFormedness.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <cstring>
#include <mutex>

namespace sorvane::exporting {
namespace {

void ignoreError(void*, xmlErrorPtr) {}

}  // namespace

bool isWellFormedXML(std::string_view document)
{
    // libxml2 sets up its global tables on first use; doing that from two
    // threads at once is not safe in older releases.
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });
    if (document.size() > static_cast<std::size_t>(INT_MAX)) return false;
    xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(document.data(), static_cast<int>(document.size()));
    if (!context) return false;
    // Only the verdict is wanted: a handler without callbacks builds no tree,
    // and the structured error handler keeps the parser's messages off stderr.
    std::memset(context->sax, 0, sizeof *context->sax);
    context->sax->initialized = XML_SAX2_MAGIC;
    context->sax->serror = ignoreError;
    // No XML_PARSE_NOENT, DTDLOAD or HUGE: no DTD is read, entities are not
    // expanded (an undeclared one is an error), and the size limits hold.
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const bool parsed = xmlParseDocument(context) == 0;
    const bool wellFormed = parsed && context->wellFormed != 0;
    if (context->myDoc) xmlFreeDoc(context->myDoc);
    xmlFreeParserCtxt(context);
    return wellFormed;
}

}  // namespace sorvane::exporting
