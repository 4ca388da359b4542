#pragma once

#include "workspace/search/SearchQuery.h"
#include "workspace/search/SearchResponse.h"
#include "workspace/search/SearchResult.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

namespace sorvane::workspace {

/// The keyword query of a full-text index, as the hybrid search reaches it.
/// `SearchIndexActor` is the one real implementation.
class KeywordSearching {
public:
    virtual ~KeywordSearching() = default;

    /// Hits in the order of `sort`, one page: `limit` clamped to 1...200,
    /// a negative `offset` read as 0. May be awaited from any executor and
    /// resumes the caller on its own; fails with `SearchError`. A cancelled
    /// call may also end by throwing Asio's operation_aborted.
    virtual asio::awaitable<SearchResult<SearchResponse>> search(std::string query, std::optional<SearchFilter> filter,
                                                                 SearchSort sort, std::int64_t limit,
                                                                 std::int64_t offset, std::stop_token stop = {}) = 0;
};

}  // namespace sorvane::workspace
