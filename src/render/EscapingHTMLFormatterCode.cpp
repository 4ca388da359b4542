/*
 * Writes code blocks as HTML and tells the highlighter about them in advance. The language comes
 * from the fence if it names one, otherwise from a quick guess and, while an engine is running,
 * from the engine's own detection. Preparation applies the same first two steps, so the languages
 * it announces agree with those used later, and leaves the last to the highlighter by passing an
 * empty name. If no highlighted HTML results, the code is written as escaped text.
 */
#include "render/EscapingHTMLFormatter.h"

#include "render/CmarkNodes.h"
#include "render/CodeHighlighting.h"
#include "render/HTMLEscaping.h"

namespace sorvane::render {

std::string_view EscapingHTMLFormatter::sourceText(int line, int column) const
{
    if (line < 1 || static_cast<std::size_t>(line) > parsedSourceLines.size() || column < 1) return {};
    const std::string_view text = parsedSourceLines[static_cast<std::size_t>(line - 1)];
    const std::size_t at = static_cast<std::size_t>(column - 1);
    // A column just past the end is allowed and gives an empty view: "abc" at column 4 has offset
    // 3, equal to its size. Anything larger must not reach substr, which would throw.
    return at <= text.size() ? text.substr(at) : std::string_view();
}

namespace {

// The language a block is coloured in when the fence names none and the quick
// guess finds none is the engine's detection, told by an empty name.
std::string languageToColour(const CodeHighlighting& highlighter, cmark_node* node)
{
    int fenceLength = 0, fenceOffset = 0;
    char fenceCharacter = 0;
    const bool fenced = cmark_node_get_fenced(node, &fenceLength, &fenceOffset, &fenceCharacter) != 0;
    const InfoString info = parseInfoString(fenced ? std::optional<std::string_view>(fenceInfo(node)) : std::nullopt);
    if (!info.language.empty()) return normalizedLanguage(info.language);
    return highlighter.detectLanguage(literal(node)).value_or(std::string());
}

}  // namespace

// Every block is made known to the highlighter before the first is written,
// so it can colour them side by side.
void EscapingHTMLFormatter::prepareCodeBlocks(cmark_node* document)
{
    // Uses the same conditions under which visitCodeBlock highlights, so no languages are worked
    // out for blocks that will not be coloured.
    if (!highlightsCode || !codeHighlighter || !codeHighlighter->hasEngine()) return;
    std::vector<CodeBlockToColour> blocks;
    forEachBlock(document, [&](cmark_node* node) {
        if (cmark_node_get_type(node) == CMARK_NODE_CODE_BLOCK)
            blocks.push_back({literal(node), languageToColour(*codeHighlighter, node)});
    });
    // A single block has nothing to be coloured beside, so it is left to the highlight call in
    // visitCodeBlock.
    if (blocks.size() > 1) codeHighlighter->prepare(blocks);
}

void EscapingHTMLFormatter::visitCodeBlock(cmark_node* node)
{
    const CodeHighlighting& highlighter = codeHighlighter ? *codeHighlighter : plainCodeHighlighting();
    const std::string_view code = literal(node);
    // An indented block has no info string; a fence always has one, maybe empty.
    int fenceLength = 0, fenceOffset = 0;
    char fenceCharacter = 0;
    const bool fencedByParser = cmark_node_get_fenced(node, &fenceLength, &fenceOffset, &fenceCharacter) != 0;
    const InfoString info =
        parseInfoString(fencedByParser ? std::optional<std::string_view>(fenceInfo(node)) : std::nullopt);

    std::optional<std::string> detected;
    // detected is filled only when the fence names no language, which lets it also serve below as
    // the sign that the language was guessed.
    if (info.language.empty()) detected = highlighter.detectLanguage(code);
    const bool highlighting = highlightsCode && highlighter.hasEngine();
    if (highlighting && info.language.empty() && !detected) detected = highlighter.autoDetectLanguage(code);
    const std::optional<std::string> blockLanguage =
        !info.language.empty() ? std::optional<std::string>(normalizedLanguage(info.language)) : detected;

    std::string codeAttributes;
    if (blockLanguage && !blockLanguage->empty()) {
        codeAttributes += " class=\"language-";
        appendEscapedHTMLAttribute(codeAttributes, *blockLanguage);
        codeAttributes += '"';
        if (detected) codeAttributes += " data-md-detected-language=\"true\"";
    }
    std::string body;
    bool bodyIsHighlighted = false;
    if (highlighting) {
        // No language was found even by the engine, so the code stays uncoloured but is still
        // marked as done.
        if (!blockLanguage) {
            codeAttributes += " data-hljs-done=\"1\"";
        } else if (*blockLanguage != "mermaid") {
            if (!blockLanguage->empty()) {
                if (auto html = highlighter.highlight(code, *blockLanguage)) {
                    body = std::move(*html);
                    bodyIsHighlighted = true;
                }
            }
            // Set even if highlight returned nothing; the block then keeps its escaped text.
            codeAttributes += " data-hljs-done=\"1\"";
        }
    }

    // Read from the source text, unlike fencedByParser. With no recorded range or no parsed lines
    // it stays false, and the language attribute on the pre element is left out.
    bool fenced = false;
    if (const auto range = sourceRange(node)) {
        const std::string_view start = sourceText(range->startLine, range->startColumn);
        fenced = start.starts_with("```") || start.starts_with("~~~");
    }

    result += "<pre";
    appendSourceAttributes(node);
    if (fenced && blockLanguage.value_or("") != "mermaid") {
        result += " data-code-language=\"";
        // Uses the fence's own word and not the normalised one: a fence marked "sh" gets "sh" here
        // but the class "language-bash" on the code element. With neither a name nor a guess, the
        // value is "code".
        appendEscapedHTMLAttribute(result, !info.language.empty() ? info.language : detected ? *detected : "code");
        result += '"';
    }
    result += "><code";
    result += codeAttributes;
    result += '>';
    // The highlighter's HTML already has its text escaped, so escaping it again would show its
    // tags as text.
    if (bodyIsHighlighted) {
        result += body;
    } else {
        appendEscapedHTMLText(result, code);
    }
    result += "</code></pre>\n";
}

}  // namespace sorvane::render
