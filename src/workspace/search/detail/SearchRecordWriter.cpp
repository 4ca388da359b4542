/*
 * Writes search records to two tables that share rowids: the records table holds the source
 * columns, the FTS table their index forms. An upsert finds the record by id and compares a
 * fingerprint of its indexed text to choose between skipping, updating metadata and replacing both
 * rows. Several operations take more than one statement and stop at the first error, so the
 * caller's transaction is what keeps the tables matched. Cached statements are shared between
 * calls, so each use resets them before it returns.
 */
#include "workspace/search/detail/SearchRecordWriter.h"

#include "workspace/search/SearchRecordValidation.h"
#include "workspace/search/detail/SearchIndexForms.h"
#include "workspace/search/detail/SearchSql.h"

#include <chrono>

namespace sorvane::workspace::detail {

namespace {

double nowSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The rowid is given, not assigned, so that an FTS row carries the rowid of its record and can be
// deleted by it.
const std::string kInsertFts = std::string("INSERT INTO ") + kFtsTable +
                               " (rowid, title, path, summary, body)\nVALUES (?1, ?2, ?3, ?4, ?5)";

// The FTS row goes first, and a failure there leaves the record untouched. If the second statement
// fails, the record has lost its FTS row until the caller rolls back. A rowid that matches nothing
// still counts as success.
SearchStatus deleteRow(SearchDatabase& database, std::int64_t rowID)
{
    if (auto status = executeStep(database, "DELETE FROM search_records_fts WHERE rowid = " + decimal(rowID)); !status)
        return status;
    return executeStep(database, "DELETE FROM search_records WHERE rowid = " + decimal(rowID));
}

SearchStatus insertFtsRow(SearchDatabase& database, std::int64_t rowID, const std::string& title,
                          const std::string& path, const std::string& summary, const std::string& body)
{
    auto insert = database.cachedStatement(kInsertFts);
    if (!insert) return insert.error();
    auto& statement = **insert;
    statement.bindInt64(rowID, 1);
    statement.bindText(title, 2);
    statement.bindText(path, 3);
    statement.bindText(summary, 4);
    statement.bindText(body, 5);
    auto row = statement.step();
    // The reset comes before the error check so that a failed step does not leave the cached
    // statement active; SQLite refuses new bindings on a statement that was stepped and not reset.
    statement.reset();
    if (!row) return row.error();
    return {};
}

}  // namespace

// The segments are joined by line breaks and converted in one go, so the last word of one does not
// run into the first of the next. A body A with segments b and c gives the index form of A, a
// space, then the index form of b and c on two lines.
std::string ftsBody(const SearchTextTokenizer& tokenizer, const std::string& body,
                    const std::vector<SearchRecordSegment>& segments)
{
    std::string text = tokenizer.indexForm(body);
    if (segments.empty()) return text;
    std::string joined;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i) joined += '\n';
        joined += segments[i].text;
    }
    if (joined.empty()) return text;
    text += ' ';
    text += tokenizer.indexForm(joined);
    return text;
}

SearchStatus executeStep(SearchDatabase& database, const std::string& sql)
{
    auto statement = database.prepare(sql);
    if (!statement) return statement.error();
    if (auto row = statement->step(); !row) return row.error();
    return {};
}

namespace {
// needsFtsRow and upsertOne read these columns by position, so a change of order here must reach
// the column numbers in both.
const std::string kFind = std::string("SELECT rowid, content_hash, index_fingerprint, modified_at, segments_json\nFROM ") +
                          kRecordsTable + " WHERE id = ?1";
}

// A failed lookup gives false, which loses nothing: upsertOne repeats the lookup, reports an error
// of its own and makes the FTS texts itself when it gets none.
bool needsFtsRow(SearchDatabase& database, const SearchRecord& record)
{
    auto cachedFind = database.cachedStatement(kFind);
    if (!cachedFind) return false;
    SearchStatement* find = *cachedFind;
    find->bindText(record.id, 1);
    auto found = find->step();
    const bool needed = found && (!*found || find->columnTextOrEmpty(2) != indexFingerprint(record));
    find->reset();
    return needed;
}

// A replaced record is deleted and inserted anew, so its rowid can change; rowids read earlier
// must not be relied on after this call.
SearchResult<UpsertOutcome> upsertOne(SearchDatabase& database, const SearchTextTokenizer& tokenizer,
                                      const SearchRecord& record, const SearchFtsTexts* prepared)
{
    auto cachedFind = database.cachedStatement(kFind);
    if (!cachedFind) return cachedFind.error();
    SearchStatement* find = *cachedFind;
    find->bindText(record.id, 1);
    auto found = find->step();
    if (!found) {
        find->reset();
        return found.error();
    }

    const std::string fingerprint = indexFingerprint(record);
    const std::optional<std::string> segmentsJSON = encodeSegmentsJSON(record.segments);
    const double modifiedAt = secondsSince1970(record.modifiedAt);

    if (*found) {
        // All columns are copied out before the reset, which ends access to the row. The reset
        // precedes the writes and the early returns, so the cached lookup is not left in the
        // middle of a row.
        const std::int64_t rowID = find->columnInt64(0);
        const std::string storedHash = find->columnTextOrEmpty(1);
        const std::string storedFingerprint = find->columnTextOrEmpty(2);
        const double storedModifiedAt = find->columnDouble(3);
        const std::optional<std::string> storedSegments = find->columnText(4);
        find->reset();

        if (storedFingerprint != fingerprint) {
            if (auto status = deleteRow(database, rowID); !status) return status.error();
        } else {
            // A null column and JSON that does not decode both count as no segments. A stored null
            // against an empty list in the record is therefore no change.
            const auto decoded = storedSegments ? decodeSegmentsJSON(*storedSegments).value_or(std::vector<SearchRecordSegment>{})
                                                : std::vector<SearchRecordSegment>{};
            const auto& given = record.segments ? *record.segments : std::vector<SearchRecordSegment>{};
            if (storedHash == record.contentHash && storedModifiedAt == modifiedAt && decoded == given)
                return UpsertOutcome::skippedUnchanged;

            // Only metadata changes here: the rowid, the text columns and the FTS row stay as they
            // are.
            auto update = database.prepare(std::string("UPDATE ") + kRecordsTable +
                                           "\nSET modified_at = ?1, content_hash = ?2, segments_json = ?3, indexed_at = ?4\nWHERE rowid = ?5");
            if (!update) return update.error();
            update->bindDouble(modifiedAt, 1);
            update->bindText(record.contentHash, 2);
            if (segmentsJSON) update->bindText(*segmentsJSON, 3); else update->bindNull(3);
            update->bindDouble(nowSeconds(), 4);
            update->bindInt64(rowID, 5);
            if (auto row = update->step(); !row) return row.error();
            return UpsertOutcome::metadataUpdated;
        }
    }
    find->reset();

    static const std::string kInsert =
        std::string("INSERT INTO ") + kRecordsTable +
        "\n    (id, relative_path, title, summary, body, kind, modified_at, content_hash, index_fingerprint, segments_json, indexed_at)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
    auto cachedInsert = database.cachedStatement(kInsert);
    if (!cachedInsert) return cachedInsert.error();
    SearchStatement* insert = *cachedInsert;
    insert->bindText(record.id, 1);
    insert->bindText(record.relativePath, 2);
    insert->bindText(record.title, 3);
    insert->bindText(record.summary, 4);
    insert->bindText(record.body, 5);
    insert->bindText(rawValue(record.kind), 6);
    insert->bindDouble(modifiedAt, 7);
    insert->bindText(record.contentHash, 8);
    insert->bindText(fingerprint, 9);
    // The null has to be bound: SQLite's reset keeps old bindings, so the segments of a record
    // written before could otherwise be stored with this one.
    if (segmentsJSON) insert->bindText(*segmentsJSON, 10); else insert->bindNull(10);
    insert->bindDouble(nowSeconds(), 11);
    auto inserted = insert->step();
    insert->reset();
    if (!inserted) return inserted.error();

    const SearchFtsTexts texts = prepared ? *prepared : makeFtsTexts(tokenizer, record);
    // The rowid is read right after the record's own insert, since another insert in between would
    // replace it.
    if (auto status = insertFtsRow(database, database.lastInsertRowID(), texts.title, texts.path, texts.summary, texts.body);
        !status)
        return status.error();
    return UpsertOutcome::upserted;
}

// Ids that are not stored are passed over, and a repeated id counts once: for a, a, x with only a
// stored, the result is 1. An error ends the loop with the earlier deletions already made.
SearchResult<std::int64_t> deleteRecords(SearchDatabase& database, const std::vector<std::string>& ids)
{
    std::int64_t deleted = 0;
    for (const auto& id : ids) {
        auto find = database.prepare("SELECT rowid FROM search_records WHERE id = ?1");
        if (!find) return find.error();
        find->bindText(id, 1);
        auto row = find->step();
        if (!row) return row.error();
        if (!*row) continue;
        const std::int64_t rowID = find->columnInt64(0);
        find->finalize();
        if (auto status = deleteRow(database, rowID); !status) return status.error();
        ++deleted;
    }
    return deleted;
}

SearchStatus reinsertFTSRow(SearchDatabase& database, const SearchTextTokenizer& tokenizer, std::int64_t rowID)
{
    auto read = database.prepare(std::string("SELECT title, relative_path, summary, body, segments_json\nFROM ") +
                                 kRecordsTable + " WHERE rowid = ?1");
    if (!read) return read.error();
    read->bindInt64(rowID, 1);
    auto row = read->step();
    if (!row) return row.error();
    if (!*row) return {};
    const std::string title = read->columnTextOrEmpty(0);
    const std::string path = read->columnTextOrEmpty(1);
    const std::string summary = read->columnTextOrEmpty(2);
    std::vector<SearchRecordSegment> segments;
    if (auto json = read->columnText(4)) segments = decodeSegmentsJSON(*json).value_or(std::vector<SearchRecordSegment>{});
    const std::string body = ftsBody(tokenizer, read->columnTextOrEmpty(3), segments);
    read->finalize();

    // The old row has to go first, as FTS5 rejects an insert under a rowid that exists.
    if (auto status = executeStep(database, "DELETE FROM search_records_fts WHERE rowid = " + decimal(rowID)); !status)
        return status;
    return insertFtsRow(database, rowID, tokenizer.indexForm(title), tokenizer.indexForm(path),
                        tokenizer.indexForm(summary), body);
}

SearchResult<std::unordered_map<std::string, std::string>> storedHashes(SearchDatabase& database)
{
    auto select = database.prepare("SELECT id, content_hash FROM search_records");
    if (!select) return select.error();
    std::unordered_map<std::string, std::string> hashes;
    while (true) {
        auto row = select->step();
        if (!row) return row.error();
        if (!*row) break;
        hashes[select->columnTextOrEmpty(0)] = select->columnTextOrEmpty(1);
    }
    return hashes;
}

// The whole list is read before it is returned, so a caller can rewrite rows while walking through
// the ids with no query still open.
SearchResult<std::vector<std::int64_t>> allRowIDs(SearchDatabase& database)
{
    auto select = database.prepare("SELECT rowid FROM search_records ORDER BY rowid");
    if (!select) return select.error();
    std::vector<std::int64_t> ids;
    while (true) {
        auto row = select->step();
        if (!row) return row.error();
        if (!*row) break;
        ids.push_back(select->columnInt64(0));
    }
    return ids;
}

SearchResult<std::int64_t> recordCount(SearchDatabase& database)
{
    auto count = database.prepare("SELECT COUNT(*) FROM search_records");
    if (!count) return count.error();
    auto row = count->step();
    if (!row) return row.error();
    return *row ? count->columnInt64(0) : std::int64_t{0};
}

// The FTS5 check is written as an INSERT but adds no row; damage shows up as an error from the
// step. It looks only at the FTS side, so the counts are compared as well: 120 records against 119
// FTS rows is an error.
SearchStatus verifyIntegrity(SearchDatabase& database)
{
    if (auto status = executeStep(database, "INSERT INTO search_records_fts(search_records_fts) VALUES('integrity-check')");
        !status)
        return status;
    auto counts = database.prepare(std::string("SELECT (SELECT COUNT(*) FROM ") + kRecordsTable +
                                   "),\n       (SELECT COUNT(*) FROM " + kFtsTable + ")");
    if (!counts) return counts.error();
    auto row = counts->step();
    if (!row) return row.error();
    if (!*row || counts->columnInt64(0) != counts->columnInt64(1))
        return SearchError::database("record and FTS row counts diverge", 11);
    return {};
}

}  // namespace sorvane::workspace::detail
