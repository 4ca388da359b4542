/*
 * Generates Markdown text in memory for timing a renderer: one document of ordinary constructs, or
 * one hostile shape picked by enum value. Both builders append whole pieces until the requested
 * size in bytes is reached, so equal arguments give equal text and the result may run a little
 * past that size. The label function covers the same enum, so a new shape needs a case in both
 * switches as well as a higher count in the header.
 */
#include "BenchDocuments.h"

namespace sorvane::render::bench {

std::string mixedDocument(std::size_t bytes)
{
    std::string out;
    // One section stays below 1 KiB, so this slack holds the last one, which may start just under
    // the limit.
    out.reserve(bytes + 1024);
    for (int section = 1; out.size() < bytes; ++section) {
        const std::string n = std::to_string(section);
        out += "## Section " + n + " with *emphasis* and `code`\n\n";
        out += "A paragraph with **strong text**, a [link](https://example.com/page" + n +
               ".html \"title\"), an ![image](img/" + n + ".png) and ~~struck~~ words.\n"
               "It continues on a second line with more _emphasis_ and a footnote-like [ref].\n\n";
        out += "- item one\n- item two with `inline code`\n  - nested item\n    - deeper item with [a link](#x)\n"
               "- [ ] open task\n- [x] done task\n\n";
        out += "1. first\n2. second\n   1. nested ordered\n\n";
        out += "| Name | Size | Kind |\n|:-----|-----:|:----:|\n";
        for (int r = 0; r < 4; ++r) out += "| file" + std::to_string(r) + ".txt | " + std::to_string(r * 7) + " KB | *text* |\n";
        out += "\n```cpp\nint main() {\n    return " + n + ";\n}\n```\n\n";
        out += "> A quote with a `span` and\n> a second line.\n\n";
    }
    return out;
}

std::string adversarialDocument(Adversarial kind, std::size_t bytes)
{
    std::string out;
    out.reserve(bytes + 64);
    switch (kind) {
    case Adversarial::DeepQuotes:
        // Each '>' opens one more quote level without needing a space, so 32 KiB nests 32768 deep;
        // the text comes to bytes + 6.
        out.assign(bytes, '>');
        out += " deep\n";
        break;
    case Adversarial::DeepLists:
        // The indent cycles through 0, 2, up to 398 spaces and then drops to 0, so depth 201 gives
        // 2 spaces. Without the modulo the lines would keep lengthening and few items would fit.
        for (std::size_t depth = 0; out.size() < bytes; ++depth) out += std::string(depth % 200 * 2, ' ') + "- a\n";
        break;
    case Adversarial::OpenBrackets:
        while (out.size() < bytes) out += "[a](";
        break;
    case Adversarial::EmphasisMarkers:
        while (out.size() < bytes) out += "*a _b **c __d ";
        break;
    case Adversarial::BacktickRuns:
        // Run lengths go from 1 to 64 and start over. A code span closes only on a run of its
        // opener's length, so the nearest match lies a whole cycle, 2144 bytes, further on.
        for (std::size_t run = 1; out.size() < bytes; run = run % 64 + 1) out += std::string(run, '`') + "a";
        break;
    case Adversarial::TablePipes:
        out += "| a | b |\n|---|---|\n";
        while (out.size() < bytes) out += "|" + std::string(30, '|') + "x\n";
        break;
    case Adversarial::CaretsBeforeCode:
        while (out.size() < bytes) out += "^[`a` ";
        break;
    case Adversarial::CaretsBeforeEmphasis:
        while (out.size() < bytes) out += "^[*a* ";
        break;
    case Adversarial::CaretsBeforeLinkOpeners:
        while (out.size() < bytes) out += "^[a](";
        break;
    case Adversarial::AttributeSpansInOneText:
        while (out.size() < bytes) out += "^[a](k v) ";
        break;
    case Adversarial::QuotedTaskList:
        for (std::size_t item = 0; out.size() < bytes; ++item) out += item % 2 ? "> - [x] done\n" : "> - [ ] open\n";
        break;
    case Adversarial::CurledQuotesBetweenCodeSpans:
        while (out.size() < bytes) out += "`a` \"b\" ";
        break;
    case Adversarial::EscapedBracketsInLinks:
        while (out.size() < bytes) out += "[\\[](x) ";
        break;
    }
    return out;
}

const char* adversarialName(Adversarial kind)
{
    switch (kind) {
    case Adversarial::DeepQuotes: return "deep_quotes";
    case Adversarial::DeepLists: return "deep_lists";
    case Adversarial::OpenBrackets: return "open_brackets";
    case Adversarial::EmphasisMarkers: return "emphasis_markers";
    case Adversarial::BacktickRuns: return "backtick_runs";
    case Adversarial::TablePipes: return "table_pipes";
    case Adversarial::CaretsBeforeCode: return "carets_before_code";
    case Adversarial::CaretsBeforeEmphasis: return "carets_before_emph";
    case Adversarial::CaretsBeforeLinkOpeners: return "carets_before_links";
    case Adversarial::AttributeSpansInOneText: return "attribute_spans";
    case Adversarial::QuotedTaskList: return "quoted_task_list";
    case Adversarial::CurledQuotesBetweenCodeSpans: return "quotes_between_code";
    case Adversarial::EscapedBracketsInLinks: return "escapes_in_links";
    }
    return "?";
}

}  // namespace sorvane::render::bench
