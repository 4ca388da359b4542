#pragma once

#include <cstddef>
#include <string>

namespace sorvane::render::bench {

/// A mixed document of about `bytes` bytes: headings, nested lists, tables,
/// fenced code, links, emphasis, quotes, task items.
std::string mixedDocument(std::size_t bytes);

/// Hostile shapes whose cost must grow linearly with their length.
enum class Adversarial {
    DeepQuotes,
    DeepLists,
    OpenBrackets,
    EmphasisMarkers,
    BacktickRuns,
    TablePipes,
    CaretsBeforeCode,
    CaretsBeforeEmphasis,
    CaretsBeforeLinkOpeners,
    AttributeSpansInOneText,
    QuotedTaskList,
    CurledQuotesBetweenCodeSpans,
    EscapedBracketsInLinks,
};
constexpr int adversarialKinds = 13;
std::string adversarialDocument(Adversarial kind, std::size_t bytes);
const char* adversarialName(Adversarial kind);

}  // namespace sorvane::render::bench
