#pragma once

#include "workspace/search/SearchIndexConfiguration.h"
#include "workspace/search/SearchResponse.h"
#include "workspace/search/SearchScoredMatch.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvane::workspace {

/// The excerpt of `text` around its earliest hit: `snippetContextBefore`
/// characters before it up to `snippetContextAfter` characters after its
/// start, with the hits clamped, merged and given in UTF-16 units of the
/// excerpt. Nothing for empty text or no hits.
std::optional<SearchSnippet> makeSnippet(std::string_view text, const std::vector<SearchTermHit>& hits, SearchField field,
                                         const SearchIndexConfiguration& configuration);

/// The snippet of a match (body, else its first matching segment with that
/// segment's second, else summary) and the video second.
std::pair<std::optional<SearchSnippet>, std::optional<double>> snippetAndVideoSecond(
    const SearchScoredMatch& match, const SearchIndexConfiguration& configuration);

}  // namespace sorvane::workspace
