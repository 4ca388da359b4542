#pragma once

// The keyword query of one index: FTS5 candidates ranked by weighted bm25,
// the substring scan for short Han terms, filter, order, page, scoring.

#include "workspace/search/SearchDatabase.h"
#include "workspace/search/SearchIndexConfiguration.h"
#include "workspace/search/SearchQueryTerms.h"
#include "workspace/search/SearchResponse.h"

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace sorvane::workspace::detail {

using SearchSQLValue = std::variant<std::string, double>;

/// The text appended to a WHERE clause for `filter`, numbering its
/// parameters from `firstParameterIndex` and appending their values.
std::string filterClause(const std::optional<SearchFilter>& filter, const std::string& table, int firstParameterIndex,
                         std::vector<SearchSQLValue>& bindings);

/// "24.00, 12.00, 6.00, 3.00" for the default weights.
std::string bm25WeightList(const SearchIndexConfiguration& configuration);

/// Adds the SQL functions the query uses to the index's connection.
SearchStatus registerQueryFunctions(SearchDatabase& database);

class SearchTokenizerPool;

/// Runs one query; `isCancelled` is asked at the cancellation points. With a
/// pool, the page's hits are scored on several threads.
SearchResult<SearchResponse> keywordSearch(SearchDatabase& database, const SearchTextTokenizer& tokenizer,
                                           const SearchIndexConfiguration& configuration, const std::string& query,
                                           const std::optional<SearchFilter>& filter, SearchSort sort,
                                           std::int64_t limit, std::int64_t offset,
                                           const std::function<bool()>& isCancelled,
                                           SearchTokenizerPool* pool = nullptr);

}  // namespace sorvane::workspace::detail
