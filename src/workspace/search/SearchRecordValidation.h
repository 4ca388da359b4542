#pragma once

#include "workspace/search/SearchIndexConfiguration.h"
#include "workspace/search/SearchRecord.h"
#include "workspace/search/SearchResult.h"

#include <string>
#include <vector>

namespace sorvane::workspace {

/// Checks a record against the limits (characters are grapheme clusters);
/// the first breach is `invalidRecord` or `recordTooLarge`.
SearchStatus validate(const SearchRecord& record, const SearchIndexConfiguration& configuration);

/// `validate` over every record, in order; the first failure wins.
SearchStatus validateAll(const std::vector<SearchRecord>& records, const SearchIndexConfiguration& configuration);

/// The 64-digit SHA-256 of exactly what the index searches: title, path,
/// summary, body, kind and the segment texts, each as "<bytes>:<text>\n".
/// The content hash, modification time and segment seconds are not part of it.
std::string indexFingerprint(const SearchRecord& record);

}  // namespace sorvane::workspace
