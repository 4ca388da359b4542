#pragma once

#include "workspace/search/SearchIndexConfiguration.h"
#include "workspace/search/SearchQueryTerms.h"
#include "workspace/search/SearchScoredMatch.h"

#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace sorvane::workspace {

/// The term hits of one text: per term (in term order) its exact and prefix
/// token hits in text order, then, when `allowSubstring`, its case-insensitive
/// occurrences of `original` that do not lie inside its own token hits.
std::vector<SearchTermHit> termHits(std::string_view text, const std::vector<SearchQueryTerm>& terms,
                                    const SearchTextTokenizer& tokenizer, bool allowSubstring);

/// The score and hits of a record that contains every term somewhere;
/// nothing when some term is missing or there are no terms.
std::optional<SearchScoredMatch> scoreRecord(const SearchStoredRecord& stored, const std::vector<SearchQueryTerm>& terms,
                                             const SearchTextTokenizer& tokenizer,
                                             const SearchIndexConfiguration& configuration, bool allowSubstring);

std::optional<SearchMatchQuality> bestQuality(const std::vector<SearchTermHit>& hits);
/// The body hits together with all segment hits.
std::int64_t bodyHitCount(const std::map<SearchField, SearchFieldMatchGroup>& fieldGroups,
                          const std::vector<SearchSegmentHit>& segmentHits);
std::optional<SearchMatchQuality> bestBodyQuality(const std::map<SearchField, SearchFieldMatchGroup>& fieldGroups,
                                                  const std::vector<SearchSegmentHit>& segmentHits);

}  // namespace sorvane::workspace
