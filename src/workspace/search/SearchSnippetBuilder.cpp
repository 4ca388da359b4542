/*
 * Cuts a short excerpt around the earliest hit of a text and marks the hits inside it.
 * snippetAndVideoSecond picks which text of a scored match to show and hands it with its hits to
 * makeSnippet. The hits must come from that same text, because their UTF-16 ranges are applied to
 * it unchanged.
 */
#include "workspace/search/SearchSnippetBuilder.h"

#include "workspace/search/CaselessSearch.h"
#include "workspace/search/detail/SearchText.h"

#include <algorithm>

namespace sorvane::workspace {

std::optional<SearchSnippet> makeSnippet(std::string_view text, const std::vector<SearchTermHit>& hits, SearchField field,
                                         const SearchIndexConfiguration& configuration)
{
    if (text.empty() || hits.empty()) return std::nullopt;
    const auto unicode = detail::toUnicode(text);
    std::int32_t anchor = hits.front().range.begin;
    // Hits are grouped by term, with substring hits after token hits, so the first in the list
    // need not be the earliest in the text.
    for (const auto& hit : hits) anchor = std::min(anchor, hit.range.begin);

    CharacterBoundaries boundaries(unicode);
    // A negative context setting counts as 0. Both edges are measured from the start of the
    // earliest hit, so the hit's own length uses up part of the context after it.
    const std::int32_t windowStart = boundaries.back(anchor, std::max<std::int64_t>(0, configuration.snippetContextBefore));
    const std::int32_t windowEnd = boundaries.forward(anchor, std::max<std::int64_t>(0, configuration.snippetContextAfter));

    std::vector<SearchTextTokenizer::Range> ranges;
    for (const auto& hit : hits) {
        const auto clamp = [&](std::int32_t position) { return std::clamp(position, windowStart, windowEnd); };
        // A hit outside the window collapses to an empty range at its edge and is dropped below.
        // With a window of [30,130), [128,134) becomes [128,130) and [140,144) becomes [130,130).
        SearchTextTokenizer::Range range{clamp(hit.range.begin), clamp(hit.range.end)};
        if (range.end > range.begin) ranges.push_back(range);
    }
    std::stable_sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
    std::vector<SearchTextTokenizer::Range> merged;
    for (const auto& range : ranges) {
        // Touching ranges join as well: [5,8) and [8,10) give [5,10). The larger end is kept
        // because a range may lie inside the one before, as [6,8) does in [5,12).
        if (!merged.empty() && range.begin <= merged.back().end)
            merged.back().end = std::max(merged.back().end, range.end);
        else
            merged.push_back(range);
    }

    SearchSnippet snippet;
    snippet.text = detail::toUtf8(unicode, windowStart, windowEnd);
    snippet.field = field;
    for (const auto& range : merged)
        snippet.highlightRanges.push_back({range.begin - windowStart, range.end - range.begin});
    snippet.isTruncatedHead = windowStart > 0;
    snippet.isTruncatedTail = windowEnd < unicode.length();
    return snippet;
}

std::pair<std::optional<SearchSnippet>, std::optional<double>> snippetAndVideoSecond(
    const SearchScoredMatch& match, const SearchIndexConfiguration& configuration)
{
    const auto& stored = match.stored;
    if (auto body = match.fieldGroups.find(SearchField::body); body != match.fieldGroups.end()) {
        if (auto snippet = makeSnippet(stored.record.body, body->second.hits, SearchField::body, configuration))
            return {std::move(snippet), std::nullopt};
    }
    if (!match.segmentHits.empty()) {
        const auto& first = match.segmentHits.front();
        // The index refers to the stored record's segments, so one outside them is skipped and the
        // summary gets its turn.
        if (first.segmentIndex >= 0 && first.segmentIndex < static_cast<std::int64_t>(stored.segments.size())) {
            const auto& segment = stored.segments[static_cast<std::size_t>(first.segmentIndex)];
            if (auto snippet = makeSnippet(segment.text, first.hits, SearchField::body, configuration))
                return {std::move(snippet), segment.startSecond};
        }
    }
    if (auto summary = match.fieldGroups.find(SearchField::summary); summary != match.fieldGroups.end()) {
        if (auto snippet = makeSnippet(stored.record.summary, summary->second.hits, SearchField::summary, configuration))
            return {std::move(snippet), std::nullopt};
    }
    // Reached, for example, when only the title or path matched, since neither gives a snippet.
    return {std::nullopt, std::nullopt};
}

}  // namespace sorvane::workspace
