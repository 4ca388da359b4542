#include "panels/core/MarkdownTOC.h"

#include "render/MarkdownHTMLFootnotes.h"
#include "render/MarkdownHTMLFrontMatter.h"
#include "render/MarkdownHTMLMath.h"
#include "render/MarkdownHTMLUtils.h"
#include "render/MarkdownParser.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace sorvane::panels::MarkdownTOC {

namespace {

bool isInline(cmark_node* node)
{
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_SOFTBREAK:
    case CMARK_NODE_LINEBREAK:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_CUSTOM_INLINE:
    case CMARK_NODE_EMPH:
    case CMARK_NODE_STRONG:
    case CMARK_NODE_LINK:
    case CMARK_NODE_IMAGE:
    case CMARK_NODE_FOOTNOTE_REFERENCE: return true;
    default: return (cmark_node_get_type(node) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_INLINE;
    }
}

void appendPlainText(cmark_node* node, std::string& out)
{
    const cmark_node_type type = cmark_node_get_type(node);
    if (type == CMARK_NODE_CODE) {
        if (const char* code = cmark_node_get_literal(node)) out += code;
        return;
    }
    cmark_node* child = cmark_node_first_child(node);
    if (!child) {
        if (!isInline(node)) return;
        switch (type) {
        case CMARK_NODE_SOFTBREAK: out += ' '; break;
        case CMARK_NODE_LINEBREAK: out += '\n'; break;
        default:
            if (const char* text = cmark_node_get_literal(node)) out += text;
            break;
        }
        return;
    }
    for (; child; child = cmark_node_next(child)) appendPlainText(child, out);
}

// A heading node of the walk: recorded without looking inside it.
void collect(cmark_node* document, std::int64_t sourceLineOffset, std::vector<RawHeading>& headings)
{
    cmark_iter* iter = cmark_iter_new(document);
    for (cmark_event_type event = cmark_iter_next(iter); event != CMARK_EVENT_DONE; event = cmark_iter_next(iter)) {
        if (event != CMARK_EVENT_ENTER) continue;
        cmark_node* node = cmark_iter_get_node(iter);
        if (cmark_node_get_type(node) != CMARK_NODE_HEADING) continue;
        headings.push_back(RawHeading{cmark_node_get_heading_level(node), plainText(node),
                                      cmark_node_get_start_line(node) + sourceLineOffset});
        // Skip the heading's own inlines.
        cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
    }
    cmark_iter_free(iter);
}

struct Node {
    std::int64_t level = 0;
    std::int64_t id = -1;
    std::string title;
    std::int64_t sourceLine = 0;
    std::vector<std::unique_ptr<Node>> children;
};

std::vector<TOCItem> convert(std::vector<std::unique_ptr<Node>>& nodes)
{
    std::vector<TOCItem> items;
    items.reserve(nodes.size());
    for (auto& node : nodes)
        items.push_back(TOCItem{node->id, node->level, std::move(node->title), node->sourceLine, convert(node->children)});
    return items;
}

// What a formula token holds before its index: the token of formula 0
// without "0Token".
std::string tokenPrefix(const std::string& firstToken) { return firstToken.substr(0, firstToken.size() - 6); }

// `title` with each formula token written back as the document writes the
// formula; a token that names no formula stays.
std::string withFormulasAsWritten(std::string_view title, const render::MarkdownHTML::ProtectedMath& math)
{
    static const std::string blockPrefix = tokenPrefix(render::MarkdownHTML::mathBlockToken(0));
    static const std::string inlinePrefix = tokenPrefix(render::MarkdownHTML::mathInlineToken(0));
    constexpr std::string_view suffix = "Token";
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::string out;
    std::size_t at = 0;
    while (at < title.size()) {
        const std::string_view rest = title.substr(at);
        const bool block = rest.starts_with(blockPrefix);
        if (block || rest.starts_with(inlinePrefix)) {
            const auto& originals = block ? math.blockOriginals : math.inlineOriginals;
            std::size_t end = (block ? blockPrefix : inlinePrefix).size();
            const std::size_t digits = end;
            while (end < rest.size() && isDigit(rest[end])) ++end;
            if (end > digits && end - digits < 10 && rest.substr(end).starts_with(suffix)) {
                const std::size_t index = std::stoul(std::string(rest.substr(digits, end - digits)));
                if (index < originals.size()) {
                    out += originals[index];
                    at += end + suffix.size();
                    continue;
                }
            }
        }
        out += title[at++];
    }
    return out;
}

}  // namespace

std::string plainText(cmark_node* node)
{
    std::string out;
    appendPlainText(node, out);
    return out;
}

std::vector<RawHeading> rawHeadings(std::string_view givenMarkdown)
{
    // As on the page, the passes below look for LF only, so an old Mac
    // file's lone CRs become LFs first.
    const std::optional<std::string> lineFeeds = render::MarkdownHTML::withLoneCarriageReturnsAsLineFeeds(givenMarkdown);
    const std::string_view markdown = lineFeeds ? std::string_view(*lineFeeds) : givenMarkdown;
    const render::FrontmatterSplit split = render::splitFrontmatter(markdown);
    const std::int64_t offset = split.frontmatter ? render::frontmatterSourceLineOffset(markdown, split) : 0;
    // The page takes footnote definitions out before it parses, leaving their
    // lines empty, so a "---" under a definition is a rule there, not the
    // underline of a heading. The outline parses the same lines.
    std::string withoutFootnotes;
    std::string_view body = split.body;
    if (body.find("[^") != std::string_view::npos) {
        withoutFootnotes = render::MarkdownHTML::extractFootnoteDefinitions(body).first;
        body = withoutFootnotes;
    }
    const render::MarkdownDocument document = render::parseMarkdownPlain(body);
    std::vector<RawHeading> headings;
    collect(document.get(), offset, headings);
    // The page takes TeX formulas out before it parses, so a line such as
    // "# x" inside "$$ ... $$" is no heading there, and a line right under a
    // formula may be one there that it is not here. The outline lists the
    // headings the page has, or its ids would name the wrong page headings;
    // titles stay as written, formulas included.
    const render::MarkdownHTML::ProtectedMath math = render::MarkdownHTML::protectMath(body);
    if (math.text == body) return headings;
    const render::MarkdownDocument pageDocument = render::parseMarkdownPlain(math.text);
    std::vector<RawHeading> pageHeadings;
    collect(pageDocument.get(), offset, pageHeadings);
    std::map<std::pair<std::int64_t, std::int64_t>, std::string> written;
    for (auto& heading : headings) written.emplace(std::pair(heading.sourceLine, heading.level), std::move(heading.title));
    for (auto& page : pageHeadings) {
        const auto found = written.find({page.sourceLine, page.level});
        page.title = found != written.end() ? std::move(found->second) : withFormulasAsWritten(page.title, math);
    }
    return pageHeadings;
}

std::vector<TOCItem> buildItems(const std::vector<RawHeading>& headings)
{
    Node root;
    std::vector<Node*> stack{&root};
    for (std::size_t i = 0; i < headings.size(); ++i) {
        const RawHeading& heading = headings[i];
        while (stack.back()->level >= heading.level) stack.pop_back();
        auto node = std::make_unique<Node>();
        node->level = heading.level;
        node->id = static_cast<std::int64_t>(i);
        node->title = heading.title;
        node->sourceLine = heading.sourceLine;
        Node* raw = node.get();
        stack.back()->children.push_back(std::move(node));
        stack.push_back(raw);
    }
    return convert(root.children);
}

std::vector<TOCItem> items(std::string_view markdown) { return buildItems(rawHeadings(markdown)); }

}  // namespace sorvane::panels::MarkdownTOC
