#include "workspace/library/discovery/NoteLinkParser.h"

#include "workspace/library/discovery/detail/MarkupWalk.h"
#include "workspace/library/discovery/detail/SourceLines.h"
#include "workspace/library/discovery/detail/WikiMatch.h"

#include "platform/text/Utf8.h"
#include "render/MarkdownHTMLUtils.h"
#include "render/MarkdownParser.h"

#include <algorithm>
#include <string>

namespace sorvane::workspace {
namespace detail {
namespace {

// Pre-order walk below `root` without recursion: link labels may nest
// emphasis deeply. `visit` returns whether to enter the node's children.
template <typename Visit>
void walkTree(cmark_node* root, const std::stop_token& stop, Visit visit)
{
    cmark_node* node = root;
    while (node) {
        if (stop.stop_requested()) return;
        cmark_node* next = visit(node) ? cmark_node_first_child(node) : nullptr;
        if (!next) {
            cmark_node* up = node;
            while (up && up != root && !cmark_node_next(up)) up = cmark_node_parent(up);
            next = (up && up != root) ? cmark_node_next(up) : nullptr;
        }
        node = next;
    }
}

std::string_view literalOf(cmark_node* node)
{
    const char* text = cmark_node_get_literal(node);
    return text ? std::string_view(text) : std::string_view();
}

// The link's content as plain text: text and code literally, line breaks as
// one space, inline HTML left out.
std::string plainText(cmark_node* link)
{
    std::string out;
    walkTree(link, std::stop_token(), [&](cmark_node* node) {
        if (node == link) return true;
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE: out += literalOf(node); return false;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK: out += ' '; return false;
        case CMARK_NODE_HTML_INLINE: return false;
        default: return true;
        }
    });
    return out;
}

// Lines of a block's literal, counting LF, CR and CR LF as the parser does.
int literalLineCount(std::string_view literal)
{
    int count = 0;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] == '\n' || (literal[i] == '\r' && (i + 1 >= literal.size() || literal[i + 1] != '\n'))) ++count;
    }
    if (!literal.empty() && literal.back() != '\n' && literal.back() != '\r') ++count;
    return std::max(count, 1);
}

struct Position {
    int line = 0;
    int column = 0;
};

// Where a node starts. cmark-gfm 0.29 gives a link or image whose text runs
// over several lines the line of its closing bracket (with the column of
// its opening one); its text's first node still knows the real line.
Position startOf(cmark_node* node)
{
    Position start{cmark_node_get_start_line(node), cmark_node_get_start_column(node)};
    const auto type = cmark_node_get_type(node);
    if (type != CMARK_NODE_LINK && type != CMARK_NODE_IMAGE) return start;
    for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
        const int line = cmark_node_get_start_line(child);
        if (line < 1) continue;
        if (line < start.line) {
            // The text begins right after "[" or "![".
            const int opener = type == CMARK_NODE_IMAGE ? 2 : 1;
            start = {line, std::max(1, cmark_node_get_start_column(child) - opener)};
        }
        break;
    }
    return start;
}

std::optional<NoteLinkParser::Utf16Range> nodeSpan(cmark_node* node, const SourceLines& lines)
{
    const auto [startLine, startColumn] = startOf(node);
    int endLine = cmark_node_get_end_line(node);
    int endColumn = cmark_node_get_end_column(node);
    if (startLine < 1 || startColumn < 1) return std::nullopt;
    const auto type = cmark_node_get_type(node);
    if (type == CMARK_NODE_HTML_BLOCK) {
        // cmark-gfm 0.29 ends an HTML block that its end condition closes
        // (a comment, "<script>", ...) on the line before, often before its
        // own start. Such a block always runs to the end of its last line,
        // so its lines are counted from its literal.
        endLine = startLine + literalLineCount(literalOf(node)) - 1;
        endColumn = static_cast<int>(lines.line(static_cast<std::size_t>(endLine)).size());
    } else if (type == CMARK_NODE_CODE_BLOCK && endColumn == 0 && endLine > startLine) {
        // A block closed by a blank line or the end of the text ends at
        // column 0 of the line after it.
        endLine -= 1;
        endColumn = static_cast<int>(lines.line(static_cast<std::size_t>(endLine)).size());
    }
    if (endLine < 1 || endColumn < 0) return std::nullopt;
    // The parser's end column names the last byte; the range ends after it.
    return lines.utf16Range(static_cast<std::size_t>(startLine), static_cast<std::size_t>(startColumn),
                            static_cast<std::size_t>(endLine), static_cast<std::size_t>(endColumn) + 1);
}

bool hidesWikiSyntax(cmark_node_type type)
{
    switch (type) {
    case CMARK_NODE_CODE_BLOCK:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_LINK:
    case CMARK_NODE_IMAGE: return true;
    default: return false;
    }
}

std::string_view trimmedSpacesAndTabs(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

MarkupWalk walkMarkup(cmark_node* document, const SourceLines& lines, std::stop_token stop)
{
    MarkupWalk walk;
    walkTree(document, stop, [&](cmark_node* node) {
        const auto type = cmark_node_get_type(node);
        if (type == CMARK_NODE_LINK) {
            const char* url = cmark_node_get_url(node);
            if (url && *url) {
                const int line = startOf(node).line;
                NoteLink link;
                link.destination = url;
                link.label = plainText(node);
                link.line = line >= 1 ? line : 1;
                link.context = lines.context(static_cast<std::size_t>(link.line));
                walk.markdownLinks.push_back(std::move(link));
            }
        }
        if (!hidesWikiSyntax(type)) return true;
        if (const auto span = nodeSpan(node, lines)) walk.excluded.push_back(*span);
        return false;
    });
    std::stable_sort(walk.excluded.begin(), walk.excluded.end(),
                     [](const auto& a, const auto& b) { return a.location < b.location; });
    return walk;
}

}  // namespace detail

WikiLinkScan wikiLinks(std::string_view input, std::stop_token stop)
{
    std::string repaired;
    if (!platform::isValidUtf8(input)) {
        repaired = platform::sanitizeUtf8(input);
        input = repaired;
    }
    const std::string_view text = input;
    const detail::SourceLines lines(text);
    WikiLinkScan scan;
    {
        const render::MarkdownDocument document = render::parseMarkdown(text);
        detail::MarkupWalk walk = detail::walkMarkup(document.get(), lines, stop);
        scan.markdownLinks = std::move(walk.markdownLinks);
        // The parser widens a NUL to the three bytes of U+FFFD, which moves
        // every later column of its line: the hidden spans come from a parse
        // that reads it as a one-byte character instead.
        if (text.find('\0') != std::string_view::npos) {
            const render::MarkdownDocument positions = render::MarkdownHTML::parseForSourcePositions(text);
            walk.excluded = detail::walkMarkup(positions.get(), lines, stop).excluded;
        }

        std::size_t nextExcluded = 0;
        bool stopped = false;
        for (auto match = detail::nextWikiMatch(text, 0); match; match = detail::nextWikiMatch(text, match->end)) {
            if (stop.stop_requested()) {
                stopped = true;
                break;
            }
            const std::size_t byteBegin = match->begin;
            const std::size_t byteEnd = match->end;
            const std::size_t location = lines.utf16OffsetOfByte(byteBegin);
            const std::size_t end = lines.utf16OffsetOfByte(byteEnd);

            // Matches come in text order, so ranges that end before this one
            // can be passed for good.
            const auto& excluded = walk.excluded;
            while (nextExcluded < excluded.size() && excluded[nextExcluded].end() <= location) ++nextExcluded;
            bool hidden = false;
            for (std::size_t i = nextExcluded; i < excluded.size() && excluded[i].location < end; ++i) {
                if (excluded[i].length > 0 && excluded[i].end() > location) {
                    hidden = true;
                    break;
                }
            }
            if (hidden) continue;

            std::size_t backslashes = 0;
            while (backslashes < byteBegin && text[byteBegin - backslashes - 1] == '\\') ++backslashes;
            if (backslashes % 2 == 1) continue;

            const std::string_view inner = text.substr(match->innerBegin, match->innerEnd - match->innerBegin);
            const std::size_t bar = inner.find('|');
            const std::string_view target = detail::trimmedSpacesAndTabs(inner.substr(0, bar));
            if (target.empty()) continue;

            NoteLinkParser::Wiki wiki;
            wiki.range = {location, end - location};
            wiki.byteBegin = byteBegin;
            wiki.byteEnd = byteEnd;
            wiki.link.destination = std::string(target);
            wiki.link.label = bar == std::string_view::npos ? std::string(target) : std::string(inner.substr(bar + 1));
            wiki.link.line = static_cast<std::ptrdiff_t>(lines.lineAtByte(byteBegin));
            wiki.link.context = lines.context(static_cast<std::size_t>(wiki.link.line));
            wiki.link.wiki = true;
            scan.wikis.push_back(std::move(wiki));
        }
        if (stopped) return {};
    }
    return scan;
}

namespace NoteLinkParser {

std::vector<NoteLink> links(std::string_view text, std::stop_token stop)
{
    WikiLinkScan scan = wikiLinks(text, stop);
    std::vector<NoteLink> all = std::move(scan.markdownLinks);
    all.reserve(all.size() + scan.wikis.size());
    for (auto& wiki : scan.wikis) all.push_back(std::move(wiki.link));
    std::stable_sort(all.begin(), all.end(), [](const NoteLink& a, const NoteLink& b) { return a.line < b.line; });
    for (std::size_t i = 0; i < all.size(); ++i) all[i].occurrence = static_cast<std::ptrdiff_t>(i);
    return all;
}

}  // namespace NoteLinkParser
}  // namespace sorvane::workspace
