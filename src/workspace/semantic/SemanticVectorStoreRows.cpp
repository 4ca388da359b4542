/*
 * Reads, writes and scans the rows of semantic_documents and semantic_chunks in SQLite.
 * replaceDocument stores a document and its chunks in one transaction, with embeddings as Float16
 * blobs. scanChunks later decodes those blobs, scores them against a query vector and keeps the
 * winners, then asks chunkMetadata for their text and document fields. filterSQL supplies the
 * scan's WHERE clause together with the values to bind. Once a transaction has begun, a failure
 * goes through rollback before the method returns. checkIntegrity tests the rules the scan relies
 * on, such as the blob length.
 */
#include "workspace/semantic/SemanticVectorStore.h"

#include "workspace/semantic/Float16.h"
#include "workspace/semantic/detail/SemanticText.h"
#include "workspace/semantic/detail/VectorMath.h"

#include "platform/text/Utf8.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>

namespace sorvane::workspace {

namespace {

// Lets findings of the integrity checks carry the same code SQLite uses for a malformed database,
// so callers can handle both alike.
constexpr std::int32_t kCorruptCode = SQLITE_CORRUPT;
// SQLite caps the parameters of one statement, so chunkMetadata looks up at most this many row ids
// per query.
constexpr std::size_t kMetadataBatch = 500;

// Wall-clock time as fractional seconds, the same form in which modified_at is bound, for the
// indexed_at column.
double nowSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Runs a statement that yields no rows. One step carries an INSERT, UPDATE or DELETE to
// completion, so whether a row came back is ignored and only the error matters.
SemanticStatus stepOnce(SemanticBlobStatement& statement)
{
    auto row = statement.step();
    if (!row) return SemanticError::from(row.error());
    return {};
}

// Takes the result of prepare directly, so a failed prepare and a failed step both come back as
// the count's error. A query without a row counts as 0.
SemanticResult<std::int64_t> countOf(SemanticResult<SemanticBlobStatement> statement)
{
    if (!statement) return statement.error();
    auto row = semanticResult(statement->step());
    if (!row) return row.error();
    return *row ? statement->columnInt64(0) : 0;
}

// Reverses the JSON that replaceDocument writes for heading_path_json. A null column, malformed
// JSON or a value that is not an array gives an empty path.
std::vector<std::string> decodeHeadingPath(const std::optional<std::string>& json)
{
    if (!json) return {};
    // The false argument turns exceptions off: bad input yields a discarded value, which the array
    // test below rejects.
    auto parsed = nlohmann::json::parse(*json, nullptr, false);
    if (!parsed.is_array()) return {};
    std::vector<std::string> path;
    for (const auto& entry : parsed) {
        // One entry that is not a string drops the whole path, so callers never see a path with a
        // level missing.
        if (!entry.is_string()) return {};
        path.push_back(entry.get<std::string>());
    }
    return path;
}

// What ranking needs and no more. The source text and document fields are fetched by rowID once
// the scan has settled on its winners.
struct Candidate {
    std::int64_t rowID;
    std::string documentID;
    float similarity;
};

}  // namespace

// ---- Documents ------------------------------------------------------------------

SemanticResult<std::vector<SemanticStoredDocument>> SemanticVectorStore::allDocuments()
{
    // The column order here must match both the indexes read below and the field order of
    // SemanticStoredDocument, which is filled by position. No ORDER BY is given, so callers can't
    // count on an order.
    auto statement = prepare("SELECT id, semantic_hash, relative_path, title, kind, modified_at\nFROM semantic_documents");
    if (!statement) return statement.error();
    std::vector<SemanticStoredDocument> documents;
    while (true) {
        auto row = semanticResult(statement->step());
        if (!row) return row.error();
        if (!*row) break;
        documents.push_back({statement->columnTextOrEmpty(0), statement->columnTextOrEmpty(1),
                             statement->columnTextOrEmpty(2), statement->columnTextOrEmpty(3),
                             statement->columnTextOrEmpty(4), searchTimeFromSeconds(statement->columnDouble(5))});
    }
    return documents;
}

SemanticResult<std::vector<std::string>> SemanticVectorStore::documentIDs()
{
    auto statement = prepare("SELECT id FROM semantic_documents");
    if (!statement) return statement.error();
    std::vector<std::string> ids;
    while (true) {
        auto row = semanticResult(statement->step());
        if (!row) return row.error();
        if (!*row) break;
        ids.push_back(statement->columnTextOrEmpty(0));
    }
    return ids;
}

// Swaps in a new version of a document by deleting its old rows and inserting fresh ones, all
// inside one transaction, so other connections see either the old version or the new one. An empty
// chunk list still writes the document row, with chunk_count 0, and checkIntegrity reports such a
// row as corruption.
SemanticStatus SemanticVectorStore::replaceDocument(const std::string& id, const std::string& relativePath,
                                                    const std::string& title, const std::string& kindRaw,
                                                    SearchTime modifiedAt, const std::string& semanticHash,
                                                    const std::vector<SemanticPreparedChunk>& chunks)
{
    // IMMEDIATE takes the write lock at the start, so a competing writer shows up here, before any
    // row has changed, and not halfway through.
    if (auto status = execute("BEGIN IMMEDIATE"); !status) return status;
    // Old chunks must go before new ones arrive. Without this, a document shrinking from 5 chunks
    // to 3 would keep stale chunks at indexes 3 and 4.
    for (const char* sql : {"DELETE FROM semantic_chunks WHERE document_id = ?1", "DELETE FROM semantic_documents WHERE id = ?1"}) {
        auto statement = prepare(sql);
        if (!statement) return rollback(statement.error());
        statement->bindText(id, 1);
        if (auto status = stepOnce(*statement); !status) {
            // Finalize first so that the failed statement is no longer open when the transaction
            // is rolled back.
            statement->finalize();
            return rollback(status.error());
        }
    }
    {
        auto statement = prepare(
            "INSERT INTO semantic_documents\n    (id, relative_path, title, kind, modified_at, semantic_hash, chunk_count, indexed_at)\n"
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        if (!statement) return rollback(statement.error());
        statement->bindText(id, 1);
        statement->bindText(relativePath, 2);
        statement->bindText(title, 3);
        statement->bindText(kindRaw, 4);
        statement->bindDouble(secondsSince1970(modifiedAt), 5);
        statement->bindText(semanticHash, 6);
        // Stored beside the chunks so that checkIntegrity can find documents without any by
        // reading this table alone.
        statement->bindInt64(static_cast<std::int64_t>(chunks.size()), 7);
        statement->bindDouble(nowSeconds(), 8);
        if (auto status = stepOnce(*statement); !status) {
            statement->finalize();
            return rollback(status.error());
        }
    }
    if (!chunks.empty()) {
        // Prepared once and reset after each row, which spares parsing the same SQL for every
        // chunk.
        auto statement = prepare(
            "INSERT INTO semantic_chunks\n    (document_id, chunk_index, kind, field, heading_path_json,\n"
            "     source_text, source_utf16_offset, source_utf16_length,\n     start_second, embedding)\n"
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        if (!statement) return rollback(statement.error());
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            const SemanticChunk& chunk = chunks[i].chunk;
            statement->bindText(id, 1);
            // chunk_index is simply the position in the list, counted from 0, so the caller's
            // order is what gets stored.
            statement->bindInt64(static_cast<std::int64_t>(i), 2);
            statement->bindText(rawValue(chunk.kind), 3);
            statement->bindText(rawValue(chunk.field), 4);
            // An empty path is stored as NULL, which decodeHeadingPath turns back into an empty
            // path.
            if (chunk.headingPath.empty()) {
                statement->bindNull(5);
            } else {
                // The replace handler substitutes invalid UTF-8 in a heading; the library's
                // default would throw in the middle of the transaction.
                const std::string json =
                    nlohmann::json(chunk.headingPath).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                statement->bindText(json, 5);
            }
            statement->bindText(chunk.sourceText, 6);
            statement->bindInt64(chunk.sourceUTF16Offset, 7);
            statement->bindInt64(chunk.sourceUTF16Length(), 8);
            // The null has to be bound explicitly. SQLite's own reset keeps earlier bindings, so a
            // chunk without a start second could otherwise inherit the previous chunk's.
            if (chunk.startSecond) statement->bindDouble(*chunk.startSecond, 9);
            else statement->bindNull(9);
            // The vector's length is not checked here. A blob whose size differs from blobBytes()
            // is stored all the same, but scanChunks skips it and checkIntegrity reports it.
            statement->bindBlob(encodeFloat16(chunks[i].vector), 10);
            if (auto status = stepOnce(*statement); !status) {
            statement->finalize();
            return rollback(status.error());
        }
            statement->reset();
        }
    }
    // A commit can fail too, for instance while another connection holds a lock, and would leave
    // the transaction open without the rollback.
    if (auto status = execute("COMMIT"); !status) return rollback(status.error());
    return {};
}

// Changes the descriptive fields alone and leaves chunks, embeddings, semantic_hash and indexed_at
// as they are. Searches see the new values at once because they join semantic_documents. An
// unknown id matches no row and still returns success.
SemanticStatus SemanticVectorStore::updateMetadata(const std::string& id, const std::string& relativePath,
                                                   const std::string& title, const std::string& kindRaw,
                                                   SearchTime modifiedAt)
{
    auto statement = prepare(
        "UPDATE semantic_documents\nSET relative_path = ?2, title = ?3, kind = ?4, modified_at = ?5\nWHERE id = ?1");
    if (!statement) return statement.error();
    statement->bindText(id, 1);
    statement->bindText(relativePath, 2);
    statement->bindText(title, 3);
    statement->bindText(kindRaw, 4);
    statement->bindDouble(secondsSince1970(modifiedAt), 5);
    return stepOnce(*statement);
}

// Deletes the given documents with their chunks in one transaction and returns how many existed.
// Unknown ids are passed over, and a repeated id counts once because its row is gone by the second
// lookup: with only a and b stored, the list a, a, x, b returns 2.
SemanticResult<std::int64_t> SemanticVectorStore::deleteDocuments(const std::vector<std::string>& ids)
{
    if (ids.empty()) return std::int64_t{0};
    if (auto status = execute("BEGIN IMMEDIATE"); !status) return status.error();
    auto count = prepare("SELECT COUNT(*) FROM semantic_documents WHERE id = ?1");
    if (!count) return rollback(count.error()).error();
    auto deleteChunks = prepare("DELETE FROM semantic_chunks WHERE document_id = ?1");
    if (!deleteChunks) return rollback(deleteChunks.error()).error();
    auto deleteDocument = prepare("DELETE FROM semantic_documents WHERE id = ?1");
    if (!deleteDocument) return rollback(deleteDocument.error()).error();
    // Shared exit for failures inside the loop: it closes all three statements before rolling
    // back, then unwraps the status to the error this method's result type needs.
    auto abandon = [&](SemanticError error) {
        count->finalize();
        deleteChunks->finalize();
        deleteDocument->finalize();
        return rollback(std::move(error)).error();
    };
    std::int64_t deleted = 0;
    for (const auto& id : ids) {
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
        // comes before each new id.
        count->reset();
        count->bindText(id, 1);
        auto row = semanticResult(count->step());
        if (!row) return abandon(row.error());
        // Testing for the row first is what makes the returned number count real documents and not
        // list entries.
        if (!*row || count->columnInt64(0) <= 0) continue;
        for (auto* statement : {&*deleteChunks, &*deleteDocument}) {
            statement->reset();
            statement->bindText(id, 1);
            if (auto status = stepOnce(*statement); !status) return abandon(status.error());
        }
        ++deleted;
    }
    // Close the statements before COMMIT; the last lookup was stepped to a row and has not been
    // reset since.
    count->finalize();
    deleteChunks->finalize();
    deleteDocument->finalize();
    if (auto status = execute("COMMIT"); !status) return rollback(status.error()).error();
    return deleted;
}

SemanticStatus SemanticVectorStore::removeAll()
{
    if (auto status = execute("BEGIN IMMEDIATE"); !status) return status;
    // COMMIT sits in the list so that a failed commit takes the same rollback path as a failed
    // delete.
    for (const char* sql : {"DELETE FROM semantic_chunks", "DELETE FROM semantic_documents", "COMMIT"})
        if (auto status = execute(sql); !status) return rollback(status.error());
    return {};
}

SemanticResult<std::int64_t> SemanticVectorStore::documentCount()
{
    return countOf(prepare("SELECT COUNT(*) FROM semantic_documents"));
}

SemanticResult<std::int64_t> SemanticVectorStore::chunkCount()
{
    return countOf(prepare("SELECT COUNT(*) FROM semantic_chunks"));
}

// ---- Filter and scan ---------------------------------------------------------------

std::string SemanticVectorStore::filterSQL(const std::optional<SearchFilter>& filter, int firstParameter,
                                           std::vector<SearchSQLValue>& bindings)
{
    // Builds the WHERE clause, starting with a space, and appends its values to bindings in
    // parameter order; without conditions it returns an empty string. With kinds a and b, prefix
    // notes and firstParameter 1, the kinds become ?1 and ?2, and the path test uses ?3 for notes
    // and ?4 for notes/. The clause expects semantic_documents under the alias d.
    if (!filter) return {};
    std::string clause;
    int parameter = firstParameter;
    // The first condition opens with WHERE and later ones with AND, so each filter part may be
    // absent without the others knowing.
    auto connector = [&clause] { clause += clause.empty() ? " WHERE" : " AND"; };
    // Each call uses up a number, so every call needs one value pushed to bindings, in the same
    // order.
    auto next = [&parameter] { return "?" + detail::decimalText(parameter++); };

    // An empty set of kinds means no restriction; it would otherwise produce an empty IN list that
    // matches nothing.
    if (filter->kinds && !filter->kinds->empty()) {
        std::vector<std::string> raws;
        for (auto kind : *filter->kinds) raws.emplace_back(rawValue(kind));
        // Sorting fixes the order of the bound values, whatever order the set of kinds iterates
        // in.
        std::sort(raws.begin(), raws.end());
        // This is the first condition, so it can write WHERE itself without asking the connector.
        clause += " WHERE d.kind IN (";
        for (std::size_t i = 0; i < raws.size(); ++i) {
            if (i > 0) clause += ", ";
            clause += next();
            bindings.push_back({raws[i]});
        }
        clause += ")";
    }
    if (filter->pathPrefix) {
        const std::string prefix(detail::trimmedWhitespace(*filter->pathPrefix));
        if (!prefix.empty()) {
            // Compared exactly, as the full-text index's filter does, so both
            // halves of a hybrid search pick the same documents: folders whose
            // names differ only in case are different folders. The length
            // comes from the prefix alone, so a value cut short when bound can
            // never widen the match.
            connector();
            // The number is kept because the prefix is used twice, in the equality test and in
            // length(), but bound once.
            const std::string self = next();
            clause += " (d.relative_path = " + self;
            clause += " OR substr(d.relative_path, 1, length(" + self + ") + 1) = " + next() + ")";
            bindings.push_back({prefix});
            // The slash keeps the match on a folder boundary: prefix notes accepts notes/a.md but
            // not notes2/a.md.
            bindings.push_back({prefix + "/"});
        }
    }
    // Both time bounds are inclusive, so a document modified exactly at either one matches.
    if (filter->modifiedAfter) {
        connector();
        clause += " d.modified_at >= " + next();
        bindings.push_back({secondsSince1970(*filter->modifiedAfter)});
    }
    if (filter->modifiedBefore) {
        connector();
        clause += " d.modified_at <= " + next();
        bindings.push_back({secondsSince1970(*filter->modifiedBefore)});
    }
    return clause;
}

// Scores the filtered chunks by brute force and returns them best first. Without
// bestChunkPerDocument it keeps the limit highest scores; with it, it keeps one chunk for each
// document, and limit plays no part. Evaluated counts the rows read, including those skipped for
// blob size or low similarity.
SemanticResult<SemanticVectorStore::ScanResult> SemanticVectorStore::scanChunks(const std::vector<float>& query,
                                                                               const std::optional<SearchFilter>& filter,
                                                                               std::int64_t limit,
                                                                               bool bestChunkPerDocument,
                                                                               float minimumSimilarity)
{
    std::vector<SearchSQLValue> bindings;
    const std::string sql = "SELECT c.rowid, c.document_id, c.embedding\nFROM semantic_chunks c\n"
                            "JOIN semantic_documents d ON d.id = c.document_id" +
                            filterSQL(filter, 1, bindings);
    auto statement = prepare(sql);
    if (!statement) return statement.error();
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        // SQLite numbers parameters from 1, which fits the firstParameter of 1 passed to filterSQL
        // above.
        const int index = static_cast<int>(i + 1);
        if (const auto* text = std::get_if<std::string>(&bindings[i].value)) statement->bindText(*text, index);
        else statement->bindDouble(std::get<double>(bindings[i].value), index);
    }

    const std::size_t dimension = static_cast<std::size_t>(descriptor_.dimension);
    // A query shorter than the stored vectors is compared over its own length, so the dot product
    // never reads past either array.
    const std::size_t queryLength = std::min(dimension, query.size());
    // One buffer serves every row, which avoids an allocation per chunk.
    std::vector<float> buffer(dimension);
    ScanResult result;
    std::vector<Candidate> top;
    // Reserves at most 64 places, so a huge limit costs no memory up front and a negative one
    // counts as 0.
    top.reserve(static_cast<std::size_t>(std::min<std::int64_t>(std::max<std::int64_t>(limit, 0), 64)));
    std::unordered_map<std::string, Candidate> best;
    // Means something only once top holds limit entries. Until then push_back may move the storage
    // and invalidate iterators, so it is first set after the final push.
    std::vector<Candidate>::iterator weakest = top.end();
    const auto weakestOf = [](std::vector<Candidate>& kept) {
        return std::min_element(kept.begin(), kept.end(),
                                [](const Candidate& a, const Candidate& b) { return a.similarity < b.similarity; });
    };

    while (true) {
        auto row = semanticResult(statement->step());
        if (!row) return row.error();
        if (!*row) break;
        ++result.evaluated;
        const auto blob = statement->columnBlobView(2);
        // decodeFloat16 fills a buffer of exactly dimension floats, so a blob of another size must
        // not reach it.
        if (blob.size() != blobBytes()) continue;
        decodeFloat16(blob, buffer.data());
        const float similarity = detail::dotProduct(query.data(), buffer.data(), queryLength);
        // Written as a negated comparison so that a NaN similarity is dropped as well; a plain
        // less-than test would let it through.
        if (!(minimumSimilarity <= similarity)) continue;
        if (!bestChunkPerDocument) {
            // With limit 2 and similarities 0.5, 0.9 and 0.7, the first two fill top and 0.5 is
            // the weakest. Then 0.7 marks the result truncated and takes the place of 0.5, leaving
            // 0.9 and 0.7 after the sort.
            if (static_cast<std::int64_t>(top.size()) < limit) {
                top.push_back({statement->columnInt64(0), statement->columnTextOrEmpty(1), similarity});
                if (static_cast<std::int64_t>(top.size()) == limit) weakest = weakestOf(top);
                continue;
            }
            // Set as soon as one more chunk passes the threshold than limit allows, even if that
            // chunk then loses. A limit of 0 or less gets here with top empty, hence the emptiness
            // test before weakest is dereferenced.
            result.truncated = true;
            // Most rows lose to the weakest kept one; only a winner pays for
            // its id text and the search for the next weakest.
            if (top.empty() || !(similarity > weakest->similarity)) continue;
            *weakest = Candidate{statement->columnInt64(0), statement->columnTextOrEmpty(1), similarity};
            weakest = weakestOf(top);
        } else {
            Candidate candidate{statement->columnInt64(0), statement->columnTextOrEmpty(1), similarity};
            auto [it, inserted] = best.try_emplace(candidate.documentID, candidate);
            // On equal similarity the lower row id wins, so a document's chosen chunk doesn't
            // depend on the order in which SQLite returns rows.
            if (!inserted && (similarity > it->second.similarity ||
                              (similarity == it->second.similarity && candidate.rowID < it->second.rowID)))
                it->second = std::move(candidate);
        }
    }
    // Ends the read before the metadata queries start.
    statement->finalize();

    if (bestChunkPerDocument) {
        for (auto& [documentID, candidate] : best) top.push_back(std::move(candidate));
        // The map iterates in no useful order, so the row id breaks ties to give the same ranking
        // each time.
        std::sort(top.begin(), top.end(), [](const Candidate& a, const Candidate& b) {
            return a.similarity != b.similarity ? a.similarity > b.similarity : a.rowID < b.rowID;
        });
    } else {
        std::stable_sort(top.begin(), top.end(),
                         [](const Candidate& a, const Candidate& b) { return a.similarity > b.similarity; });
    }

    // The scan reads only ids and embeddings; the longer text columns are loaded just for the
    // chunks that were kept.
    std::vector<std::int64_t> rowIDs;
    rowIDs.reserve(top.size());
    for (const auto& candidate : top) rowIDs.push_back(candidate.rowID);
    auto metadata = chunkMetadata(rowIDs);
    if (!metadata) return metadata.error();
    for (auto& candidate : top) {
        auto found = metadata->find(candidate.rowID);
        // Another connection may have deleted the row since the scan.
        if (found == metadata->end()) continue;
        auto& m = found->second;
        result.matches.push_back({std::move(candidate.documentID), m.chunkIndex, m.kind, m.field, std::move(m.headingPath),
                                  std::move(m.sourceText), m.sourceUTF16Offset, m.sourceUTF16Length, m.startSecond,
                                  candidate.similarity, std::move(m.relativePath), std::move(m.title),
                                  std::move(m.kindRaw), m.modifiedAt});
    }
    return result;
}

// Fetches the display fields for the given chunks, keyed by row id because an IN query returns
// rows in no promised order. Ids without a row are simply absent from the map, and an empty list
// runs no query.
SemanticResult<std::map<std::int64_t, SemanticVectorStore::ChunkMatch::Metadata>> SemanticVectorStore::chunkMetadata(
    const std::vector<std::int64_t>& rowIDs)
{
    std::map<std::int64_t, ChunkMatch::Metadata> result;
    // 1200 ids become batches of 500, 500 and 200. Parameter numbers restart at ?1 in each, so the
    // id at index 700 is ?201 of the second batch.
    for (std::size_t begin = 0; begin < rowIDs.size(); begin += kMetadataBatch) {
        const std::size_t end = std::min(rowIDs.size(), begin + kMetadataBatch);
        std::string sql =
            "SELECT c.rowid, c.document_id, c.chunk_index, c.kind, c.field, c.heading_path_json,\n"
            "       c.source_text, c.source_utf16_offset, c.source_utf16_length,\n       c.start_second,\n"
            "       d.relative_path, d.title, d.kind, d.modified_at\nFROM semantic_chunks c\n"
            "JOIN semantic_documents d ON d.id = c.document_id\nWHERE c.rowid IN (";
        for (std::size_t i = begin; i < end; ++i) {
            if (i > begin) sql += ", ";
            sql += "?" + detail::decimalText(static_cast<std::int64_t>(i - begin + 1));
        }
        sql += ")";
        auto statement = prepare(sql);
        if (!statement) return statement.error();
        for (std::size_t i = begin; i < end; ++i) statement->bindInt64(rowIDs[i], static_cast<int>(i - begin + 1));
        while (true) {
            auto row = semanticResult(statement->step());
            if (!row) return row.error();
            if (!*row) break;
            ChunkMatch::Metadata m;
            m.chunkIndex = statement->columnInt64(2);
            // A stored name that this build doesn't recognise falls back to body, so one odd row
            // doesn't fail the whole search.
            m.kind = semanticChunkKindFromRaw(statement->columnTextOrEmpty(3)).value_or(SemanticChunkKind::body);
            m.field = searchFieldFromRaw(statement->columnTextOrEmpty(4)).value_or(SearchField::body);
            m.headingPath = decodeHeadingPath(statement->columnText(5));
            m.sourceText = statement->columnTextOrEmpty(6);
            m.sourceUTF16Offset = statement->columnInt64(7);
            m.sourceUTF16Length = statement->columnInt64(8);
            // Left unset for NULL, because reading it as a number would give 0 and look like a
            // chunk at the very start.
            if (!statement->isNull(9)) m.startSecond = statement->columnDouble(9);
            m.relativePath = statement->columnTextOrEmpty(10);
            m.title = statement->columnTextOrEmpty(11);
            m.kindRaw = statement->columnTextOrEmpty(12);
            m.modifiedAt = searchTimeFromSeconds(statement->columnDouble(13));
            result[statement->columnInt64(0)] = std::move(m);
        }
    }
    return result;
}

// ---- Integrity ------------------------------------------------------------------------

SemanticStatus SemanticVectorStore::checkIntegrity(bool deep)
{
    // All counts come from one statement and so from one snapshot; separate queries could disagree
    // if another connection wrote in between. LENGTH of a blob is its size in bytes, hence the
    // comparison with blobBytes().
    auto statement = prepare(
        "SELECT (SELECT COUNT(*) FROM semantic_documents),\n       (SELECT COUNT(*) FROM semantic_chunks),\n"
        "       (SELECT COUNT(*) FROM semantic_chunks c\n          LEFT JOIN semantic_documents d ON d.id = c.document_id\n"
        "          WHERE d.id IS NULL),\n       (SELECT COUNT(*) FROM semantic_documents WHERE chunk_count = 0),\n"
        "       (SELECT COUNT(*) FROM semantic_chunks\n          WHERE LENGTH(embedding) != " +
        detail::decimalText(static_cast<std::int64_t>(blobBytes())) + ")");
    if (!statement) return statement.error();
    auto row = semanticResult(statement->step());
    if (!row) return row.error();
    if (!*row) return SemanticError::database("integrity query returned no row", kCorruptCode);
    const std::int64_t chunks = statement->columnInt64(1);
    const std::int64_t orphans = statement->columnInt64(2);
    const std::int64_t emptyDocuments = statement->columnInt64(3);
    const std::int64_t wrongLength = statement->columnInt64(4);
    statement->finalize();
    // Only the first failed rule is reported, in the order orphan chunks, documents without
    // chunks, wrong blob length.
    if (orphans > 0) return SemanticError::database(detail::decimalText(orphans) + " orphan chunks", kCorruptCode);
    if (emptyDocuments > 0)
        return SemanticError::database(detail::decimalText(emptyDocuments) + " documents with zero chunks", kCorruptCode);
    if (wrongLength > 0)
        return SemanticError::database(detail::decimalText(wrongLength) + " chunks with wrong blob length", kCorruptCode);
    // The deep pass decodes every embedding, so it runs on request and only after the cheaper
    // counts have passed.
    if (deep && chunks >= 1) return validateEmbeddings();
    return {};
}

// Reads through the embeddings and stops at the first that holds an infinity or NaN, or has no
// length at all. An empty table passes.
SemanticStatus SemanticVectorStore::validateEmbeddings()
{
    auto statement = prepare("SELECT embedding FROM semantic_chunks");
    if (!statement) return statement.error();
    std::vector<float> buffer(static_cast<std::size_t>(descriptor_.dimension));
    while (true) {
        auto row = semanticResult(statement->step());
        if (!row) return row.error();
        if (!*row) return {};
        const auto blob = statement->columnBlobView(0);
        // Wrong sizes are checkIntegrity's finding, made before this runs; here they are skipped
        // because they can't be decoded into the buffer.
        if (blob.size() != blobBytes()) continue;
        decodeFloat16(blob, buffer.data());
        const bool finite = std::all_of(buffer.begin(), buffer.end(), [](float v) { return std::isfinite(v); });
        // An all-zero vector has no direction and would score 0 against any query.
        if (!finite || !(detail::sumOfSquares(buffer.data(), buffer.size()) > 0.0f))
            return SemanticError::database("chunk with non-finite or zero embedding", kCorruptCode);
    }
}

}  // namespace sorvane::workspace
