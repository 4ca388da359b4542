#include "render/RenderCostEstimate.h"

#include <cstddef>
#include <cstdint>

namespace sorvane::render {
namespace {

// A row's cells cost about their count squared; rows below this many pipes
// are ordinary tables and cost next to nothing.
constexpr std::size_t kWideRowPipes = 64;
// About 2,000 cells in one row, or a few rows of 1,000: some milliseconds.
constexpr std::uint64_t kTableCostLimit = 4'000'000;
// Each footnote is rendered as a small document of its own.
constexpr std::size_t kFootnoteLimit = 4'000;
// Each code block not coloured before is handed to highlight.js in turn.
constexpr std::size_t kFenceLineLimit = 400;

}  // namespace

bool mayRenderSlowly(std::string_view markdown)
{
    std::uint64_t tableCost = 0;
    std::size_t footnotes = 0;
    std::size_t fenceLines = 0;
    std::size_t pipes = 0;
    bool lineStart = true;
    std::size_t indent = 0;
    for (std::size_t i = 0; i < markdown.size(); ++i) {
        const char c = markdown[i];
        if (c == '\n') {
            if (pipes >= kWideRowPipes) tableCost += static_cast<std::uint64_t>(pipes) * pipes;
            pipes = 0;
            lineStart = true;
            indent = 0;
            continue;
        }
        if (c == '|') ++pipes;
        if (!lineStart) continue;
        if (c == ' ' && indent < 3) {
            ++indent;
            continue;
        }
        lineStart = false;
        if ((c == '`' || c == '~') && i + 2 < markdown.size() && markdown[i + 1] == c && markdown[i + 2] == c) ++fenceLines;
        if (c == '[' && i + 1 < markdown.size() && markdown[i + 1] == '^') ++footnotes;
    }
    if (pipes >= kWideRowPipes) tableCost += static_cast<std::uint64_t>(pipes) * pipes;
    return tableCost >= kTableCostLimit || footnotes >= kFootnoteLimit || fenceLines >= kFenceLineLimit;
}

}  // namespace sorvane::render
