#include "workspace/library/discovery/WikiLinkRewriting.h"

#include "workspace/library/discovery/NoteLinkParser.h"
#include "workspace/library/discovery/detail/URLReference.h"
#include "workspace/library/discovery/detail/WikiMatch.h"

#include "platform/text/Utf8.h"
#include "render/MarkdownHTMLFrontMatter.h"

namespace sorvane::workspace {
namespace {

std::string escapedLabel(std::string_view label)
{
    std::string out;
    out.reserve(label.size());
    for (const char c : label) {
        if (c == '\\' || c == '[' || c == ']') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::string rewritingWikiLinks(std::string_view input, std::stop_token stop)
{
    std::string repaired;
    if (!platform::isValidUtf8(input)) {
        repaired = platform::sanitizeUtf8(input);
        input = repaired;
    }
    // The body is an exact suffix of the text, so the front matter block is
    // what comes before it, line breaks included.
    const render::FrontmatterSplit split = render::splitFrontmatter(input);
    const std::string_view body = input.substr(input.size() - std::min(split.body.size(), input.size()));
    // Without anything shaped like a wiki link the body need not be parsed.
    if (!detail::nextWikiMatch(body, 0)) return std::string(input);
    const WikiLinkScan scan = wikiLinks(body, stop);
    if (scan.wikis.empty()) return std::string(input);

    std::string out(input.substr(0, input.size() - body.size()));
    out.reserve(input.size() + scan.wikis.size() * 32);
    std::size_t cursor = 0;
    for (const auto& wiki : scan.wikis) {
        if (stop.stop_requested()) return std::string(input);
        out.append(body.substr(cursor, wiki.byteBegin - cursor));
        out += '[';
        out += escapedLabel(wiki.link.label);
        out += "](";
        out += kNoteAddressPrefix;
        out += detail::percentEncodedNoteTarget(wiki.link.destination);
        out += ')';
        cursor = wiki.byteEnd;
    }
    out.append(body.substr(cursor));
    return out;
}

}  // namespace sorvane::workspace
