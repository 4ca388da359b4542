/*
 * Answers a keyword query in narrowing stages, so that large columns are loaded only for the rows
 * shown. Full-text candidates come first, joined by a substring scan when a term is a short Han
 * one; the merged row ids are cut to a limit, sorted on a few light columns and sliced into a
 * page. Only the page's rows are then read whole and scored, and that score does not change their
 * order. SQL text and bound values are built side by side, so parameter numbers and the order of
 * the value list must stay in step.
 */
#include "workspace/search/detail/SearchKeywordQuery.h"

#include "workspace/search/SearchScorer.h"
#include "workspace/search/SearchSnippetBuilder.h"
#include "workspace/search/detail/SearchIndexForms.h"
#include "workspace/search/detail/SearchSql.h"
#include "workspace/search/detail/SearchText.h"

#include "platform/text/LocalizedStandardOrder.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace sorvane::workspace::detail {

namespace {

// Bounds the number of parameters in one IN list: 1200 ids are read by three statements of 500,
// 500 and 200.
constexpr std::size_t kIdChunk = 500;
constexpr std::size_t kParallelScoringMinimum = 4;
// The calling thread scores too, so at most eight threads work on one page.
constexpr std::size_t kMaxScoringHelpers = 7;

// Holds just what sorting compares, plus what a hit falls back on when its full record is not
// found. The defaults stand for keys that were not read.
struct SearchCandidateRow {
    std::int64_t rowid = 0;
    double rank = 0;
    SearchTime modifiedAt = distantPast();
    std::string title;
    std::string relativePath;
};

// Values go to consecutive parameters from `first`, which must be the number the SQL text gave to
// the first of them. The full-text query passes 2, since its ?1 is the match expression.
void bindAll(SearchStatement& statement, const std::vector<SearchSQLValue>& values, int first = 1)
{
    int index = first;
    for (const auto& value : values) {
        if (const auto* text = std::get_if<std::string>(&value)) statement.bindText(*text, index);
        else statement.bindDouble(std::get<double>(value), index);
        ++index;
    }
}

// Plain "?" placeholders bind to 1, 2, ... as "?1", "?2" would; SQLite
// resolves numbered ones by a linear search each, which for a chunk of 500
// costs more than the query.
std::string placeholders(std::size_t count)
{
    std::string text;
    text.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        if (i) text += ", ";
        text += '?';
    }
    return text;
}

SearchResult<std::vector<std::pair<std::int64_t, double>>> ftsCandidates(
    SearchDatabase& database, const SearchIndexConfiguration& configuration, const std::string& expression,
    const std::optional<SearchFilter>& filter)
{
    std::vector<SearchSQLValue> bindings;
    const std::string clause = filterClause(filter, kRecordsTable, 2, bindings);
    // FTS5's bm25 gives better matches lower values, so ascending order with LIMIT keeps the best
    // ones. The join is there for the filter, whose conditions name columns of search_records.
    const std::string sql = "SELECT search_records_fts.rowid AS rid, bm25(search_records_fts, " +
                            bm25WeightList(configuration) + " ) AS rank\nFROM search_records_fts\n"
                            "JOIN search_records ON search_records.rowid = search_records_fts.rowid\n"
                            "WHERE search_records_fts MATCH ?1" + clause + " ORDER BY rank LIMIT " +
                            decimal(configuration.maxFTSCandidates);
    auto statement = database.prepare(sql);
    if (!statement) return statement.error();
    statement->bindText(expression, 1);
    bindAll(*statement, bindings, 2);
    std::vector<std::pair<std::int64_t, double>> rows;
    while (true) {
        auto row = statement->step();
        if (!row) return row.error();
        if (!*row) break;
        rows.emplace_back(statement->columnInt64(0), statement->columnDouble(1));
    }
    return rows;
}

// The scan stops once the union of both candidate lists is certain to pass
// the candidate limit: the rows it would still find lie beyond the kept ones,
// and the approximate flag is already settled. `ftsIDs` are the full-text
// rows, `keep` the candidate limit.
SearchResult<std::vector<std::int64_t>> substringFallbackRowIDs(SearchDatabase& database,
                                                                const SearchIndexConfiguration& configuration,
                                                                const std::vector<SearchQueryTerm>& terms,
                                                                const std::optional<SearchFilter>& filter,
                                                                const std::unordered_set<std::int64_t>& ftsIDs,
                                                                std::int64_t keep)
{
    std::vector<SearchSQLValue> bindings;
    std::string groups;
    // Each term takes six parameters, or five if it holds a line feed. Two ordinary terms
    // therefore use ?1 to ?12 and the filter starts at ?13; `bindings` must be filled in that same
    // order.
    int parameter = 1;
    for (const auto& term : terms) {
        const std::string pattern = likePattern(term.original);
        // A term may occur in whichever column it likes, hence OR inside the group, but the groups
        // are joined with AND: a row must hold all terms, though not in the same column.
        std::string group = "(";
        for (const char* column : {"title", "relative_path", "summary", "body"}) {
            group += std::string(column) + " LIKE ?" + decimal(parameter++) + " ESCAPE '\\' OR ";
            bindings.emplace_back(pattern);
        }
        // Segments are matched on their texts only, never on the JSON around
        // them. Decoding the JSON of every row made the scan of a library
        // with many captioned videos take seconds; a text holding the term
        // holds it in its JSON form too, so rows whose JSON lacks that form
        // are passed over undecoded. (A term across a line feed could span
        // two joined segments, which the JSON never shows: no shortcut then.)
        if (term.original.find('\n') == std::string::npos) {
            group += "(segments_json LIKE ?" + decimal(parameter++) + " ESCAPE '\\' AND ";
            bindings.emplace_back(likePattern(segmentsJSONStringContent(term.original)));
        } else {
            group += "(";
        }
        group += "search_segment_texts(segments_json) LIKE ?" + decimal(parameter++) + " ESCAPE '\\'))";
        bindings.emplace_back(pattern);
        if (!groups.empty()) groups += " AND ";
        groups += group;
    }
    const std::string clause = filterClause(filter, kRecordsTable, parameter, bindings);
    // There is no ORDER BY, so when the LIMIT cuts the scan, the rows kept are simply those SQLite
    // reached first.
    const std::string sql = "SELECT rowid FROM search_records WHERE " + groups + clause + " LIMIT " +
                            decimal(configuration.maxSubstringFallbackRows);
    auto statement = database.prepare(sql);
    if (!statement) return statement.error();
    bindAll(*statement, bindings);
    std::vector<std::int64_t> ids;
    std::int64_t added = 0;
    const auto fromFts = static_cast<std::int64_t>(ftsIDs.size());
    while (true) {
        auto row = statement->step();
        if (!row) return row.error();
        if (!*row) break;
        const std::int64_t rowid = statement->columnInt64(0);
        // Rows the full-text query already found are returned as well, but only new ones count
        // towards stopping. With `keep` at 200 and 150 full-text rows, the scan ends at the 51st
        // new row, when the union is 201. The test comes after the push, so a scan that finds
        // something never returns an empty list.
        ids.push_back(rowid);
        if (!ftsIDs.count(rowid)) ++added;
        if (fromFts + added > keep) break;
    }
    return ids;
}

struct SortKeys {
    SearchTime modifiedAt;
    std::string title;
    std::string relativePath;
};

// Reads the sort columns in chunks. The result is keyed by rowid because an IN list promises no
// row order, and an id without a row is just missing from the map.
SearchResult<std::unordered_map<std::int64_t, SortKeys>> candidateSortKeys(SearchDatabase& database,
                                                                           const std::vector<std::int64_t>& ids)
{
    std::unordered_map<std::int64_t, SortKeys> keys;
    for (std::size_t start = 0; start < ids.size(); start += kIdChunk) {
        const std::size_t count = std::min(kIdChunk, ids.size() - start);
        auto statement = database.prepare(std::string("SELECT rowid, modified_at, title, relative_path\nFROM ") +
                                          kRecordsTable + " WHERE rowid IN (" + placeholders(count) + ")");
        if (!statement) return statement.error();
        // SQLite numbers parameters from 1, hence the shift from the zero-based loop index.
        for (std::size_t i = 0; i < count; ++i) statement->bindInt64(ids[start + i], static_cast<int>(i + 1));
        while (true) {
            auto row = statement->step();
            if (!row) return row.error();
            if (!*row) break;
            keys[statement->columnInt64(0)] = SortKeys{searchTimeFromSeconds(statement->columnDouble(1)),
                                                       statement->columnTextOrEmpty(2), statement->columnTextOrEmpty(3)};
        }
    }
    return keys;
}

void sortCandidateRows(std::vector<SearchCandidateRow>& rows, SearchSort sort)
{
    const auto& order = platform::LocalizedStandardOrder::shared();
    // The comparers return -1, 0 or 1, so each sort can choose its direction by testing the sign
    // and move on to the next key when the result is 0.
    const auto byRank = [](const SearchCandidateRow& a, const SearchCandidateRow& b) -> int {
        return a.rank < b.rank ? -1 : (b.rank < a.rank ? 1 : 0);
    };
    const auto byDate = [](const SearchCandidateRow& a, const SearchCandidateRow& b) -> int {
        return a.modifiedAt < b.modifiedAt ? -1 : (b.modifiedAt < a.modifiedAt ? 1 : 0);
    };
    // Stability matters for the sorts that end on rank: rows equal in both keys keep their
    // incoming order, full-text rows before those added by the scan. Each branch must yield false
    // for equal rows, as std::stable_sort needs a strict weak ordering.
    std::stable_sort(rows.begin(), rows.end(), [&](const SearchCandidateRow& a, const SearchCandidateRow& b) {
        int c = 0;
        switch (sort) {
        case SearchSort::relevance:
            // Rows found only by the substring scan all carry the largest double as rank. They
            // land behind the full-text rows and are ordered among themselves by newest date, then
            // path, then rowid.
            if ((c = byRank(a, b))) return c < 0;
            if ((c = byDate(a, b))) return c > 0;
            if ((c = order.compare(a.relativePath, b.relativePath))) return c < 0;
            return a.rowid < b.rowid;
        case SearchSort::mostRecent:
            if ((c = byDate(a, b))) return c > 0;
            return byRank(a, b) < 0;
        case SearchSort::oldest:
            if ((c = byDate(a, b))) return c < 0;
            return byRank(a, b) < 0;
        case SearchSort::title:
            if ((c = order.compare(a.title, b.title))) return c < 0;
            return byRank(a, b) < 0;
        case SearchSort::path:
            if ((c = order.compare(a.relativePath, b.relativePath))) return c < 0;
            return byRank(a, b) < 0;
        }
        return false;
    });
}

// Loads whole records, body and segments included, so it is meant for the ids of one page rather
// than for the full candidate list.
SearchResult<std::unordered_map<std::int64_t, SearchStoredRecord>> storedRecords(SearchDatabase& database,
                                                                                 const std::vector<std::int64_t>& ids)
{
    std::unordered_map<std::int64_t, SearchStoredRecord> records;
    for (std::size_t start = 0; start < ids.size(); start += kIdChunk) {
        const std::size_t count = std::min(kIdChunk, ids.size() - start);
        auto statement = database.prepare(
            std::string("SELECT rowid, id, relative_path, title, summary, body, kind, modified_at, content_hash, segments_json\nFROM ") +
            kRecordsTable + " WHERE rowid IN (" + placeholders(count) + ")");
        if (!statement) return statement.error();
        for (std::size_t i = 0; i < count; ++i) statement->bindInt64(ids[start + i], static_cast<int>(i + 1));
        while (true) {
            auto row = statement->step();
            if (!row) return row.error();
            if (!*row) break;
            SearchStoredRecord stored;
            stored.rowid = statement->columnInt64(0);
            auto& record = stored.record;
            record.id = statement->columnTextOrEmpty(1);
            record.relativePath = statement->columnTextOrEmpty(2);
            record.title = statement->columnTextOrEmpty(3);
            record.summary = statement->columnTextOrEmpty(4);
            record.body = statement->columnTextOrEmpty(5);
            // A kind this code does not recognise is shown as `other` instead of failing the
            // query.
            record.kind = searchRecordKindFromRaw(statement->columnTextOrEmpty(6)).value_or(SearchRecordKind::other);
            record.modifiedAt = searchTimeFromSeconds(statement->columnDouble(7));
            record.contentHash = statement->columnTextOrEmpty(8);
            // A NULL column and JSON that cannot be decoded both leave the segments empty, and
            // `record.segments` then stays unset.
            if (auto json = statement->columnText(9))
                stored.segments = decodeSegmentsJSON(*json).value_or(std::vector<SearchRecordSegment>{});
            if (!stored.segments.empty()) record.segments = stored.segments;
            records[stored.rowid] = std::move(stored);
        }
    }
    return records;
}

// Under relevance the rank decides alone except between rows of equal rank,
// so only the rows of the rank groups that reach into the page need their
// keys (which lie after the body and cost its overflow pages): the other
// groups keep their places whatever their keys. The page's rows are always
// read, as every hit may fall back on its row's keys.
std::vector<std::int64_t> keysDecidingThePage(const std::vector<std::int64_t>& ids,
                                              const std::unordered_map<std::int64_t, double>& ranks,
                                              std::int64_t offset, std::int64_t limit)
{
    std::vector<std::pair<double, std::int64_t>> byRank;
    byRank.reserve(ids.size());
    for (auto rowid : ids) byRank.emplace_back(ranks.at(rowid), rowid);
    std::stable_sort(byRank.begin(), byRank.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto count = static_cast<std::int64_t>(byRank.size());
    const std::int64_t first = offset, last = std::min(count, offset + limit);
    std::vector<std::int64_t> needed;
    // Walks the groups of equal rank and takes each one that overlaps the page whole. With ranks
    // -9, -5, -5, -5, -2, offset 1 and limit 1, the page is position 1; the group at positions 1
    // to 3 is taken, because its keys decide which row lands there, and the outer two are skipped.
    for (std::int64_t begin = 0; begin < count;) {
        std::int64_t end = begin + 1;
        // In ascending order, "not less than the next" can only mean equal, so this finds the end
        // of the group.
        while (end < count && !(byRank[static_cast<std::size_t>(begin)].first < byRank[static_cast<std::size_t>(end)].first))
            ++end;
        if (begin < last && end > first)
            for (std::int64_t i = begin; i < end; ++i) needed.push_back(byRank[static_cast<std::size_t>(i)].second);
        begin = end;
    }
    return needed;
}

// Fills a hit from the best source there is: the scored match, else the stored record, else the
// light sort row. A row the SQL selected thus stays on the page even when scoring finds no match
// in it.
SearchHit makeHit(const SearchCandidateRow& row, const std::unordered_map<std::int64_t, SearchStoredRecord>& stored,
                  const std::vector<SearchQueryTerm>& terms, const SearchTextTokenizer& tokenizer,
                  const SearchIndexConfiguration& configuration, bool allowSubstring)
{
    SearchHit hit;
    const auto found = stored.find(row.rowid);
    std::optional<SearchScoredMatch> match;
    if (found != stored.end()) match = scoreRecord(found->second, terms, tokenizer, configuration, allowSubstring);
    const SearchStoredRecord* record = match ? &match->stored : (found != stored.end() ? &found->second : nullptr);

    // With no stored record the id is made from the rowid, such as "row-42".
    hit.recordID = record ? record->record.id : "row-" + decimal(row.rowid);
    hit.relativePath = record ? record->record.relativePath : row.relativePath;
    hit.title = record ? record->record.title : row.title;
    hit.kind = record ? record->record.kind : SearchRecordKind::other;
    hit.modifiedAt = record ? record->record.modifiedAt : row.modifiedAt;
    // Without a match the score, terms, field counts and snippet keep their defaults.
    if (!match) return hit;

    hit.score = match->score;
    hit.matchedTerms = match->matchedTermKeys;
    for (const auto& [field, group] : match->fieldGroups) {
        hit.matchedFields.insert(field);
        hit.fieldHitCounts[field] = static_cast<std::int64_t>(group.hits.size());
    }
    // Hits inside segments count as body hits, on top of those in the body text: 2 in the body and
    // 3 in segments give 5. The reference from operator[] starts at 0 if the body had none.
    if (!match->segmentHits.empty()) {
        hit.matchedFields.insert(SearchField::body);
        auto& body = hit.fieldHitCounts[SearchField::body];
        for (const auto& segment : match->segmentHits) body += static_cast<std::int64_t>(segment.hits.size());
    }
    auto [snippet, second] = snippetAndVideoSecond(*match, configuration);
    if (snippet) {
        // The video second is set only along with a snippet, so a hit never carries a position
        // without text.
        hit.snippet = std::move(snippet);
        hit.videoSecond = second;
    }
    return hit;
}

}  // namespace

std::string bm25WeightList(const SearchIndexConfiguration& configuration)
{
    std::string list;
    // bm25 matches weights to columns by position alone, so kAllSearchFields must list the fields
    // in the column order of the full-text table. A field with no configured weight still needs
    // its place and gets 1.0.
    for (auto field : kAllSearchFields) {
        if (!list.empty()) list += ", ";
        auto it = configuration.fieldWeights.find(field);
        list += fixedTwoDecimals(it == configuration.fieldWeights.end() ? 1.0 : it->second);
    }
    return list;
}

std::string filterClause(const std::optional<SearchFilter>& filter, const std::string& table, int firstParameterIndex,
                         std::vector<SearchSQLValue>& bindings)
{
    if (!filter) return {};
    // Each part starts with " AND ", so the result must follow an existing condition. `n` moves on
    // by one for every value appended, which keeps the numbers in the text aligned with
    // `bindings`.
    std::string clause;
    int n = firstParameterIndex;
    // An empty set of kinds restricts nothing, just like an absent one.
    if (filter->kinds && !filter->kinds->empty()) {
        std::vector<std::string> raws;
        for (auto kind : *filter->kinds) raws.emplace_back(rawValue(kind));
        // Sorting makes the order of the bound values independent of the order in which the filter
        // yields its kinds.
        std::sort(raws.begin(), raws.end());
        clause += " AND " + table + ".kind IN (";
        for (std::size_t i = 0; i < raws.size(); ++i) {
            if (i) clause += ", ";
            clause += "?" + decimal(n++);
            bindings.emplace_back(raws[i]);
        }
        clause += ")";
    }
    if (filter->pathPrefix) {
        const std::string prefix = trimmed(*filter->pathPrefix);
        if (!prefix.empty()) {
            // Compared exactly, not with LIKE: LIKE ignores ASCII case, and
            // folders whose names differ only in case are different folders.
            // The length comes from the prefix alone, so a value cut short
            // when bound can never widen the match.
            const std::string path = table + ".relative_path";
            // For "docs/a" the first 7 characters of the path must be "docs/a/", or the path must
            // be "docs/a" itself. "docs/a/x.md" passes, while "docs/ab.md" gives "docs/ab" and
            // does not. The prefix is used twice under one number, so the three placeholders need
            // only two values.
            clause += " AND (" + path + " = ?" + decimal(n) + " OR substr(" + path + ", 1, length(?" + decimal(n) +
                      ") + 1) = ?" + decimal(n + 1) + ")";
            bindings.emplace_back(prefix);
            bindings.emplace_back(prefix + "/");
            n += 2;
        }
    }
    if (filter->modifiedAfter) {
        // Both date limits are inclusive, and are compared as seconds since 1970.
        clause += " AND " + table + ".modified_at >= ?" + decimal(n++);
        bindings.emplace_back(secondsSince1970(*filter->modifiedAfter));
    }
    if (filter->modifiedBefore) {
        clause += " AND " + table + ".modified_at <= ?" + decimal(n++);
        bindings.emplace_back(secondsSince1970(*filter->modifiedBefore));
    }
    return clause;
}

namespace {

// The texts of a stored segments array joined by line feeds (which no query
// token holds), or NULL when the column is NULL, empty or not decodable.
void segmentTextsFunction(sqlite3_context* context, int, sqlite3_value** values)
{
    const auto* json = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    auto segments = json ? decodeSegmentsJSON(json) : std::nullopt;
    if (!segments || segments->empty()) {
        // LIKE on NULL is NULL, which WHERE does not take as true, so such a row can still match
        // only through its other columns.
        sqlite3_result_null(context);
        return;
    }
    std::string joined;
    for (std::size_t i = 0; i < segments->size(); ++i) {
        if (i) joined += '\n';
        joined += (*segments)[i].text;
    }
    // SQLITE_TRANSIENT makes SQLite copy the text at once, which is needed because `joined` is
    // destroyed on return.
    sqlite3_result_text(context, joined.data(), static_cast<int>(joined.size()), SQLITE_TRANSIENT);
}

}  // namespace

SearchStatus registerQueryFunctions(SearchDatabase& database)
{
    // Must have run on a connection before its first substring scan, since preparing that SQL
    // fails while the function is unknown. The argument count of 1 is what allows the callback to
    // read values[0] unchecked.
    return database.createFunction("search_segment_texts", 1, &segmentTextsFunction);
}

SearchResult<SearchResponse> keywordSearch(SearchDatabase& database, const SearchTextTokenizer& tokenizer,
                                           const SearchIndexConfiguration& configuration, const std::string& query,
                                           const std::optional<SearchFilter>& filter, SearchSort sort,
                                           std::int64_t limit, std::int64_t offset,
                                           const std::function<bool()>& isCancelled, SearchTokenizerPool* pool)
{
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
    // An empty `isCancelled` means the query cannot be cancelled.
    const auto cancelled = [&] { return isCancelled && isCancelled(); };
    if (cancelled()) return SearchError::cancelled();
    // A limit of 0 becomes 1 and one of 1000 becomes 200; a negative offset starts at the first
    // row.
    limit = std::clamp<std::int64_t>(limit, 1, 200);
    offset = std::max<std::int64_t>(offset, 0);

    auto termsResult = queryTerms(query, tokenizer, configuration);
    if (!termsResult) return termsResult.error();
    const auto& terms = *termsResult;
    SearchResponse response;
    const auto expression = matchExpression(terms);
    // Nothing in the query can be matched, which counts as an empty answer rather than an error.
    if (!expression) {
        response.elapsed = elapsed();
        return response;
    }
    response.terms = termKeys(terms);
    if (cancelled()) return SearchError::cancelled();

    auto fts = ftsCandidates(database, configuration, *expression, filter);
    if (!fts) return fts.error();
    // One short Han term is enough to start the scan, which then looks for all terms of the query,
    // not just the short ones.
    const bool anyShortHan = std::any_of(terms.begin(), terms.end(), [](const auto& t) { return t.isShortHan; });
    std::vector<std::int64_t> fallback;
    if (anyShortHan) {
        if (cancelled()) return SearchError::cancelled();
        std::unordered_set<std::int64_t> ftsIDs;
        for (const auto& candidate : *fts) ftsIDs.insert(candidate.first);
        auto scanned = substringFallbackRowIDs(database, configuration, terms, filter, ftsIDs,
                                               configuration.maxScoredCandidates);
        if (!scanned) return scanned.error();
        fallback = std::move(*scanned);
        response.usedSubstringFallback = !fallback.empty();
    }

    std::vector<std::int64_t> ids;
    std::unordered_map<std::int64_t, double> ranks;
    // Full-text rows go in first, so a row found both ways keeps its real rank and the later cut
    // drops scan-only rows before them. Full-text ids 7 and 4 with scanned ids 4 and 9 give 7, 4,
    // 9, and only 9 gets the placeholder rank.
    for (const auto& [rowid, rank] : *fts)
        if (ranks.emplace(rowid, rank).second) ids.push_back(rowid);
    for (auto rowid : fallback)
        if (ranks.emplace(rowid, std::numeric_limits<double>::max()).second) ids.push_back(rowid);

    // A list that exactly fills its LIMIT cannot be told from one that was cut, hence >= for the
    // first two tests. The third compares the size before the cut below, so it has to run first.
    response.isTotalMatchedApproximate = static_cast<std::int64_t>(fts->size()) >= configuration.maxFTSCandidates ||
                                         static_cast<std::int64_t>(fallback.size()) >= configuration.maxSubstringFallbackRows ||
                                         static_cast<std::int64_t>(ids.size()) > configuration.maxScoredCandidates;
    if (static_cast<std::int64_t>(ids.size()) > configuration.maxScoredCandidates)
        ids.resize(static_cast<std::size_t>(std::max<std::int64_t>(configuration.maxScoredCandidates, 0)));
    response.totalMatched = response.evaluatedCandidates = static_cast<std::int64_t>(ids.size());
    if (ids.empty()) {
        response.elapsed = elapsed();
        return response;
    }
    // Every offset at or past the last row gives the same empty page; held
    // at the row count, offset plus limit cannot overflow.
    offset = std::min(offset, static_cast<std::int64_t>(ids.size()));

    // Only relevance can do with part of the keys; the other sorts compare a date, title or path
    // across all rows.
    auto keys = candidateSortKeys(database, sort == SearchSort::relevance ? keysDecidingThePage(ids, ranks, offset, limit) : ids);
    if (!keys) return keys.error();
    std::vector<SearchCandidateRow> rows;
    rows.reserve(ids.size());
    for (auto rowid : ids) {
        // Under relevance, rows whose keys were not requested keep these defaults. They belong to
        // rank groups outside the page, so their order among themselves does not show.
        SearchCandidateRow row{rowid, ranks[rowid], distantPast(), {}, {}};
        if (auto it = keys->find(rowid); it != keys->end()) {
            row.modifiedAt = it->second.modifiedAt;
            row.title = it->second.title;
            row.relativePath = it->second.relativePath;
        }
        rows.push_back(std::move(row));
    }
    sortCandidateRows(rows, sort);

    std::vector<SearchCandidateRow> page;
    const auto count = static_cast<std::int64_t>(rows.size());
    for (std::int64_t i = offset; i < count && i < offset + limit; ++i) page.push_back(rows[static_cast<std::size_t>(i)]);
    if (cancelled()) return SearchError::cancelled();

    std::vector<std::int64_t> pageIDs;
    for (const auto& row : page) pageIDs.push_back(row.rowid);
    auto stored = storedRecords(database, pageIDs);
    if (!stored) return stored.error();
    // Sized before scoring, so that each call writes only its own element and the threads need no
    // lock. Hits also stay in page order, whichever thread finishes first.
    response.hits.resize(page.size());
    const auto scoreOne = [&](std::size_t i, const SearchTextTokenizer& scorer) {
        response.hits[i] = makeHit(page[i], *stored, terms, scorer, configuration, anyShortHan);
    };
    if (pool && page.size() >= kParallelScoringMinimum) {
        // Scoring tokenises every field of every page record again.
        const std::size_t helpers = std::min<std::size_t>(kMaxScoringHelpers, std::max(1u, std::thread::hardware_concurrency()) - 1);
        // hardware_concurrency may return 0; raising it to 1 keeps the subtraction from wrapping
        // round. Four cores give 3 helpers, and sixteen give 7 because of the cap.
        pool->forEach(page.size(), helpers, tokenizer, scoreOne);
    } else {
        for (std::size_t i = 0; i < page.size(); ++i) scoreOne(i, tokenizer);
    }

    const auto hits = static_cast<std::int64_t>(response.hits.size());
    // A full page at the end of a cut list also reports more: with 200 rows kept, offset 180 and
    // limit 20, no kept row is left, yet further matches may exist beyond the cut.
    response.hasMore = offset + hits < count || (hits == limit && response.isTotalMatchedApproximate);
    response.elapsed = elapsed();
    return response;
}

}  // namespace sorvane::workspace::detail
