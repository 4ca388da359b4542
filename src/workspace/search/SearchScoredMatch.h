#pragma once

#include "workspace/search/SearchQuery.h"
#include "workspace/search/SearchRecord.h"
#include "workspace/search/SearchTextTokenizer.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// A record as read back from the store; the scorer reads segments from
/// `segments` (empty when the record has none).
struct SearchStoredRecord {
    std::int64_t rowid = 0;
    SearchRecord record;
    std::vector<SearchRecordSegment> segments;
    bool operator==(const SearchStoredRecord&) const = default;
};

/// How a term matched at one place; better qualities compare greater.
enum class SearchMatchQuality : int { substring = 1, prefix = 2, exact = 3 };

/// One place where a term matched; `range` is in UTF-16 units of the text.
struct SearchTermHit {
    std::string termKey;
    SearchMatchQuality quality = SearchMatchQuality::exact;
    SearchTextTokenizer::Range range;
    bool operator==(const SearchTermHit&) const = default;
};

struct SearchFieldMatchGroup {
    std::vector<SearchTermHit> hits;
    bool operator==(const SearchFieldMatchGroup&) const = default;
};

struct SearchSegmentHit {
    std::int64_t segmentIndex = 0;
    std::optional<double> startSecond;
    std::vector<SearchTermHit> hits;
    bool operator==(const SearchSegmentHit&) const = default;
};

/// A record that contains every query term, with where and how well.
struct SearchScoredMatch {
    SearchStoredRecord stored;
    double score = 0;
    std::vector<std::string> matchedTermKeys;
    /// Fields with at least one hit; segments are in `segmentHits`.
    std::map<SearchField, SearchFieldMatchGroup> fieldGroups;
    std::vector<SearchSegmentHit> segmentHits;
    bool operator==(const SearchScoredMatch&) const = default;
};

}  // namespace sorvane::workspace
