#pragma once

#include "platform/result/Result.h"
#include "workspace/search/SearchError.h"

namespace sorvane::workspace {

/// The return type of every fallible operation of the search index (no
/// exception leaves the module).
template <class T, class E = SearchError>
using SearchResult = platform::Result<T, E>;

using SearchStatus = SearchResult<void>;

}  // namespace sorvane::workspace
