#pragma once

#include "workspace/search/SearchQuery.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// A highlighted stretch of a snippet, in UTF-16 code units from the start of
/// the snippet's text (convert with platform/text/Utf8.h for UTF-8 offsets).
struct SearchHighlightRange {
    std::int64_t utf16Offset = 0;
    std::int64_t utf16Length = 0;
    bool operator==(const SearchHighlightRange&) const = default;
};

/// An excerpt of `body` or `summary` around its earliest hit; the viewer adds
/// its own marks for the truncation flags.
struct SearchSnippet {
    std::string text;
    SearchField field = SearchField::body;
    /// Ascending, neither overlapping nor touching.
    std::vector<SearchHighlightRange> highlightRanges;
    bool isTruncatedHead = false;
    bool isTruncatedTail = false;
    bool operator==(const SearchSnippet&) const = default;
};

/// One result of a keyword query.
struct SearchHit {
    /// The record's id, or "row-<rowid>" when the row could not be read back.
    std::string recordID;
    std::string relativePath;
    std::string title;
    SearchRecordKind kind = SearchRecordKind::other;
    SearchTime modifiedAt;
    /// 0 when the record was not scored; it does not decide the order.
    double score = 0;
    std::set<SearchField> matchedFields;
    /// Keys of the matched query terms, in query order.
    std::vector<std::string> matchedTerms;
    /// Term hits per field, not capped; `body` includes the segments.
    std::map<SearchField, std::int64_t> fieldHitCounts;
    std::optional<SearchSnippet> snippet;
    /// The start second of the segment that gave the snippet.
    std::optional<double> videoSecond;
    bool operator==(const SearchHit&) const = default;
};

/// The result of one keyword query.
struct SearchResponse {
    std::vector<SearchHit> hits;
    /// Candidates kept for the query (at most the scored-candidate limit).
    std::int64_t totalMatched = 0;
    /// A candidate limit was reached, so `totalMatched` is a lower bound.
    bool isTotalMatchedApproximate = false;
    bool hasMore = false;
    /// The query term keys, in query order.
    std::vector<std::string> terms;
    bool usedSubstringFallback = false;
    std::int64_t evaluatedCandidates = 0;
    /// Seconds the query took.
    double elapsed = 0;
    bool operator==(const SearchResponse&) const = default;
};

}  // namespace sorvane::workspace
