#include "render/RenderCostEstimate.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace sorvane::render {
namespace {

// Rows of this many pipes or more are wide; ordinary tables stay below.
constexpr std::size_t kWideRowPipes = 64;
// Cells of wide rows: each is a node, an inline parse and an element of the
// page, so such a text costs more for its size than prose; 15,000 of them
// take some milliseconds to build.
constexpr std::uint64_t kWideCellLimit = 15'000;
// Each footnote is rendered as a small document of its own.
constexpr std::size_t kFootnoteLimit = 4'000;
// Each code block not coloured before is handed to highlight.js in turn.
constexpr std::size_t kFenceLineLimit = 400;
// An image opener "![" that is not closed stays on the parser's stack of
// brackets, and each link made after it in the same paragraph walks that
// whole stack: a paragraph costs at least its image openers times its
// closing brackets (about 8 ns each). 1,000 of both: some milliseconds.
constexpr std::uint64_t kBracketCostLimit = 1'000'000;

}  // namespace

bool mayRenderSlowly(std::string_view markdown)
{
    std::uint64_t wideCells = 0;
    std::uint64_t widestRow = 0;  // pipes of the widest wide row since the last blank line
    std::size_t footnotes = 0;
    std::size_t fenceLines = 0;
    std::size_t pipes = 0;
    bool lineStart = true;
    std::size_t indent = 0;
    // Paragraphs are told apart by blank lines only, which may join blocks
    // but never split one.
    std::uint64_t bracketCost = 0;
    std::uint64_t imageOpeners = 0;
    std::uint64_t closingBrackets = 0;
    bool blankLine = true;
    // A line below a wide row in the same block may be a short row, which
    // the table fills with empty cells up to its header's width.
    auto countRow = [&] {
        if (pipes >= kWideRowPipes) {
            wideCells += pipes;
            widestRow = std::max<std::uint64_t>(widestRow, pipes);
        } else if (!blankLine) {
            wideCells += widestRow;
        }
        if (blankLine) widestRow = 0;
    };
    for (std::size_t i = 0; i < markdown.size(); ++i) {
        const char c = markdown[i];
        if (c == '\n') {
            countRow();
            pipes = 0;
            lineStart = true;
            indent = 0;
            if (blankLine) {
                bracketCost += imageOpeners * closingBrackets;
                imageOpeners = closingBrackets = 0;
            }
            blankLine = true;
            continue;
        }
        if (c != ' ' && c != '\t' && c != '\r') blankLine = false;
        if (c == '|') ++pipes;
        if (c == ']') ++closingBrackets;
        if (c == '!' && i + 1 < markdown.size() && markdown[i + 1] == '[') ++imageOpeners;
        if (!lineStart) continue;
        if (c == ' ' && indent < 3) {
            ++indent;
            continue;
        }
        lineStart = false;
        if ((c == '`' || c == '~') && i + 2 < markdown.size() && markdown[i + 1] == c && markdown[i + 2] == c) ++fenceLines;
        if (c == '[' && i + 1 < markdown.size() && markdown[i + 1] == '^') ++footnotes;
    }
    countRow();
    bracketCost += imageOpeners * closingBrackets;
    return wideCells >= kWideCellLimit || footnotes >= kFootnoteLimit || fenceLines >= kFenceLineLimit ||
           bracketCost >= kBracketCostLimit;
}

}  // namespace sorvane::render
