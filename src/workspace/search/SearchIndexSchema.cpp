/*
 * Creates, checks and upgrades the SQLite file that holds the search index. prepareSchema reads
 * user_version and then creates the tables, checks the library id, or checks it and runs the
 * migrations in turn. Creation and each migration go through inTransaction and set user_version as
 * their last statement, so the version changes together with the tables it describes. A new file
 * and migrateToVersion3 share kCreateFts and so get the same tokenizer. Migrations work only from
 * the stored records, so they need no library files.
 */
#include "workspace/search/SearchIndexSchema.h"

#include "workspace/search/SearchRecordValidation.h"
#include "workspace/search/detail/SearchRecordWriter.h"
#include "workspace/search/detail/SearchSql.h"

#include "platform/crypto/Sha256.h"
#include "platform/text/Utf8.h"

namespace sorvane::workspace {

// Most emoji are other symbols (So); the characters listed here are the
// rest: the keycap bases # and *, the emoji that are punctuation or maths
// symbols, the joiner, the presentation selectors, the keycap mark and the
// tags of subdivision flags. Word keys hold none of them but for a rare
// joiner or mark after a letter, so what words find stays as it was.
std::string searchTokenCharacters()
{
    std::string characters = "#*\u203C\u2049\u303D\u2194\u25FB\u25FC\u25FD\u25FE\u266F\u2934\u2935\u3030"
                             "\u200D\uFE0E\uFE0F\u20E3";
    // The tag characters U+E0020 to U+E007F, 96 in all, are appended by code point and take four
    // bytes each in UTF-8.
    for (char32_t tag = 0xE0020; tag <= 0xE007F; ++tag) platform::appendUtf8(characters, tag);
    return characters;
}

namespace {

const std::string kCreateMeta = "CREATE TABLE IF NOT EXISTS search_meta (\n    key TEXT PRIMARY KEY,\n    value TEXT NOT NULL\n)";
// The TEXT primary key leaves the table its own integer rowid, by which the migrations address
// rows. index_fingerprint has no default here, unlike in a file upgraded by migrateToVersion2, so
// an insert has to supply it.
const std::string kCreateRecords = std::string("CREATE TABLE IF NOT EXISTS ") + detail::kRecordsTable +
                                   " (\n    id TEXT PRIMARY KEY,\n    relative_path TEXT NOT NULL,\n    title TEXT NOT NULL,\n"
                                   "    summary TEXT NOT NULL,\n    body TEXT NOT NULL,\n    kind TEXT NOT NULL,\n"
                                   "    modified_at REAL NOT NULL,\n    content_hash TEXT NOT NULL,\n"
                                   "    index_fingerprint TEXT NOT NULL,\n    segments_json TEXT,\n"
                                   "    indexed_at REAL NOT NULL\n)";
// The FTS5 tokenizer keeps each key of ours whole, emoji keys too.
const std::string kCreateFts = std::string("CREATE VIRTUAL TABLE IF NOT EXISTS ") + detail::kFtsTable +
                               " USING fts5(\n    title, path, summary, body,\n"
                               "    tokenize = 'unicode61 categories ''L* N* Co So'' tokenchars ''" +
                               searchTokenCharacters() + "'''\n)";

// Runs work between BEGIN and COMMIT and passes on the first failure of any of the three. The work
// must not begin a transaction of its own, since SQLite does not nest them.
SearchStatus inTransaction(SearchDatabase& database, const std::function<SearchStatus()>& work)
{
    // IMMEDIATE takes the write lock at the start, so a competing writer is met here and not after
    // part of the work is done.
    if (auto begun = database.execute("BEGIN IMMEDIATE"); !begun) return begun;
    auto status = work();
    if (status) status = database.execute("COMMIT");
    // This covers a failed COMMIT as well as failed work, since either can leave the transaction
    // open. The result of ROLLBACK is dropped so that the caller sees the original error.
    if (!status) database.execute("ROLLBACK");
    return status;
}

}  // namespace

std::filesystem::path searchIndexFileURL(const std::filesystem::path& directory, std::string_view libraryID)
{
    // Hashing gives a name of fixed length whatever characters the id holds. The id is hashed
    // exactly as given, so an untrimmed one would lead to a different file.
    const std::string digest = platform::sha256Hex(libraryID);
    return directory / "WorkspaceSearchIndex" / ("library-" + digest.substr(0, 24) + ".sqlite");
}

bool recordsTableExists(SearchDatabase& database)
{
    auto statement = database.prepare(std::string("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = '") +
                                      detail::kRecordsTable + "'");
    if (!statement) return false;
    auto row = statement->step();
    // The three tests must stay in this order: the step succeeded, it gave a row, and only then
    // may the column be read.
    return row && *row && statement->columnInt64(0) > 0;
}

SearchStatus createSchema(SearchDatabase& database, const std::string& libraryID)
{
    // One transaction: a crash half-way must not leave tables without a
    // version, which every later open would refuse.
    return inTransaction(database, [&]() -> SearchStatus {
        for (const auto* sql : {&kCreateMeta, &kCreateRecords, &kCreateFts})
            if (auto status = database.execute(*sql); !status) return status;
        // The upsert replaces an id that is already stored instead of failing on the primary key.
        auto insert = database.prepare(
            "INSERT INTO search_meta(key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        if (!insert) return insert.error();
        // The bind calls take the value first and the parameter number second, and the numbers
        // start at 1.
        insert->bindText("library_id", 1);
        insert->bindText(libraryID, 2);
        if (auto row = insert->step(); !row) return row.error();
        insert->finalize();
        return database.execute("PRAGMA user_version = " + detail::decimal(kSearchIndexSchemaVersion));
    });
}

SearchStatus verifyLibraryID(SearchDatabase& database, const std::string& libraryID)
{
    auto statement = database.prepare("SELECT value FROM search_meta WHERE key = 'library_id'");
    if (!statement) return statement.error();
    // There are three ways to fail: the step itself, no stored id, and an id that differs. The
    // comparison is exact, so case and spaces count.
    auto row = statement->step();
    if (!row) return row.error();
    if (!*row) return SearchError::database("search_meta is missing the library id", 11);
    const std::string stored = statement->columnTextOrEmpty(0);
    if (stored != libraryID) return SearchError::libraryMismatch(stored, libraryID);
    return {};
}

SearchStatus migrateToVersion2(SearchDatabase& database)
{
    // The column is added inside the transaction as well, so a failed
    // migration leaves a version-1 file that the next open migrates again.
    return inTransaction(database, [&]() -> SearchStatus {
        // SQLite accepts a new NOT NULL column only with a non-null default. The default merely
        // fills the rows until the loop below writes the real fingerprints.
        if (auto status = database.execute(std::string("ALTER TABLE ") + detail::kRecordsTable +
                                           " ADD COLUMN index_fingerprint TEXT NOT NULL DEFAULT ''");
            !status)
            return status;
        auto select = database.prepare(std::string("SELECT rowid, title, relative_path, summary, body, kind, segments_json\nFROM ") +
                                       detail::kRecordsTable);
        if (!select) return select.error();
        // All rows are read before any is updated, so the UPDATE never changes the table under a
        // running SELECT. Only the rowid and the fingerprint are kept, not the record texts.
        std::vector<std::pair<std::int64_t, std::string>> fingerprints;
        while (true) {
            auto row = select->step();
            if (!row) return row.error();
            if (!*row) break;
            // The column numbers follow the SELECT list, where 0 is the rowid. Only the fields
            // that indexFingerprint reads are filled in.
            SearchRecord record;
            record.title = select->columnTextOrEmpty(1);
            record.relativePath = select->columnTextOrEmpty(2);
            record.summary = select->columnTextOrEmpty(3);
            record.body = select->columnTextOrEmpty(4);
            // An unknown kind is hashed as "other" so that one odd row does not stop the
            // migration. Likewise, segments that do not decode are hashed as if there were none.
            record.kind = searchRecordKindFromRaw(select->columnTextOrEmpty(5)).value_or(SearchRecordKind::other);
            if (auto json = select->columnText(6)) record.segments = decodeSegmentsJSON(*json);
            fingerprints.emplace_back(select->columnInt64(0), indexFingerprint(record));
        }
        select->finalize();

        auto update = database.prepare(std::string("UPDATE ") + detail::kRecordsTable +
                                       " SET index_fingerprint = ?2 WHERE rowid = ?1");
        if (!update) return update.error();
        for (const auto& [rowid, fingerprint] : fingerprints) {
            // SQLite refuses new bindings on a statement that has been stepped until it is reset;
            // before the first row the reset does nothing.
            update->reset();
            update->bindInt64(rowid, 1);
            update->bindText(fingerprint, 2);
            if (auto row = update->step(); !row) return row.error();
        }
        update->finalize();
        // The literal 2 is deliberate in effect: this step ends at version 2 whatever the current
        // version is, and migrateToVersion3 goes on from there.
        return database.execute("PRAGMA user_version = 2");
    });
}

SearchStatus migrateToVersion3(SearchDatabase& database)
{
    // Version 2 left emoji out of the full-text rows: make the table anew
    // with the current tokenizer and write every row again from its record,
    // as a rebuild does.
    return inTransaction(database, [&]() -> SearchStatus {
        // The drop is needed because kCreateFts says IF NOT EXISTS and would otherwise keep the
        // old table with its old tokenizer.
        if (auto status = database.execute(std::string("DROP TABLE IF EXISTS ") + detail::kFtsTable); !status)
            return status;
        if (auto status = database.execute(kCreateFts); !status) return status;
        auto rowIDs = detail::allRowIDs(database);
        if (!rowIDs) return rowIDs.error();
        const SearchTextTokenizer tokenizer;
        for (auto rowID : *rowIDs)
            if (auto status = detail::reinsertFTSRow(database, tokenizer, rowID); !status) return status;
        // This writes the current version, 3, which is right only while this is the last
        // migration.
        return database.execute("PRAGMA user_version = " + detail::decimal(kSearchIndexSchemaVersion));
    });
}

SearchStatus prepareSchema(SearchDatabase& database, const std::string& libraryID)
{
    auto statement = database.prepare("PRAGMA user_version");
    if (!statement) return statement.error();
    auto row = statement->step();
    if (!row) return row.error();
    const std::int64_t version = *row ? statement->columnInt64(0) : 0;
    // Ends the read before a migration begins its transaction and changes tables.
    statement->finalize();

    switch (version) {
    case 3: return verifyLibraryID(database, libraryID);
    case 2:
        // The id is checked before migrating, so a file of another library is refused without
        // being changed.
        if (auto status = verifyLibraryID(database, libraryID); !status) return status;
        return migrateToVersion3(database);
    // Version 1 goes to 2 and then to 3 in two transactions. If the second fails, the file stays
    // at version 2 and the next open continues from the case above.
    case 1:
        if (auto status = verifyLibraryID(database, libraryID); !status) return status;
        if (auto status = migrateToVersion2(database); !status) return status;
        return migrateToVersion3(database);
    // SQLite reports 0 for a file whose version was never set, which is normal for a new one. A
    // records table in such a file means its layout is unknown, so it is refused.
    case 0:
        if (recordsTableExists(database)) return SearchError::database("unversioned search index database", 11);
        return createSchema(database, libraryID);
    default: return SearchError::unsupportedDatabaseVersion(version);
    }
}

}  // namespace sorvane::workspace
