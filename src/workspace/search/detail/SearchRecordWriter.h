#pragma once

// The record writes of the index, each inside a transaction its caller holds.

#include "workspace/search/SearchDatabase.h"
#include "workspace/search/SearchRecord.h"
#include "workspace/search/SearchTextTokenizer.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace sorvane::workspace::detail {

enum class UpsertOutcome { upserted, metadataUpdated, skippedUnchanged };

/// Prepares, steps once (row or done both succeed) and finalises.
SearchStatus executeStep(SearchDatabase& database, const std::string& sql);

struct SearchFtsTexts;

/// Skips an unchanged record, rewrites only the metadata when the indexed
/// text is the same, otherwise replaces the record in both tables, with
/// `prepared` as its FTS texts when given (made from the same record).
SearchResult<UpsertOutcome> upsertOne(SearchDatabase& database, const SearchTextTokenizer& tokenizer,
                                      const SearchRecord& record, const SearchFtsTexts* prepared = nullptr);

/// Whether writing `record` would insert its FTS row (it is new or its
/// indexed text changed); false when that cannot be read.
bool needsFtsRow(SearchDatabase& database, const SearchRecord& record);

/// Deletes the records with these ids from both tables; returns how many
/// existed.
SearchResult<std::int64_t> deleteRecords(SearchDatabase& database, const std::vector<std::string>& ids);

/// Writes the FTS row of a stored record again from its columns.
SearchStatus reinsertFTSRow(SearchDatabase& database, const SearchTextTokenizer& tokenizer, std::int64_t rowID);

SearchResult<std::unordered_map<std::string, std::string>> storedHashes(SearchDatabase& database);
SearchResult<std::vector<std::int64_t>> allRowIDs(SearchDatabase& database);
SearchResult<std::int64_t> recordCount(SearchDatabase& database);
/// FTS5's integrity check, then equal row counts of both tables.
SearchStatus verifyIntegrity(SearchDatabase& database);

/// The FTS body column: the body's index form, then the segments' texts.
std::string ftsBody(const SearchTextTokenizer& tokenizer, const std::string& body,
                    const std::vector<SearchRecordSegment>& segments);

}  // namespace sorvane::workspace::detail
