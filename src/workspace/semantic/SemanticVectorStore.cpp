/*
 * Opens the SQLite file that belongs to one library and one embedding model, creates its schema
 * when it is new, and refuses it when its metadata names another library or model. `open` checks
 * the inputs, derives the file name from hashes, connects, and lets `prepareSchema` choose by
 * `user_version` between creating and checking. Statements go through `prepare` and `execute`,
 * which turn database errors into `SemanticError`; once a transaction has begun, failures leave
 * through `rollback`.
 */
#include "workspace/semantic/SemanticVectorStore.h"

#include "workspace/semantic/detail/SemanticText.h"

#include "platform/crypto/Sha256.h"
#include "platform/text/Graphemes.h"

#include <sqlite3.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <atomic>

namespace sorvane::workspace {

namespace {

// Reported when the file contradicts itself: a chunk table without a version, or a version without
// a library id.
constexpr std::int32_t kCorruptCode = SQLITE_CORRUPT;

// Run in this order, since an index needs its table to exist. The primary key on `key` is what the
// upsert of the metadata rows relies on, and AUTOINCREMENT keeps SQLite from reusing the row ids
// of deleted chunks.
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS semantic_meta (\n    key TEXT PRIMARY KEY,\n    value TEXT NOT NULL\n)",
    "CREATE TABLE IF NOT EXISTS semantic_documents (\n    id TEXT PRIMARY KEY,\n    relative_path TEXT NOT NULL,\n"
    "    title TEXT NOT NULL,\n    kind TEXT NOT NULL,\n    modified_at REAL NOT NULL,\n    semantic_hash TEXT NOT NULL,\n"
    "    chunk_count INTEGER NOT NULL,\n    indexed_at REAL NOT NULL\n)",
    "CREATE TABLE IF NOT EXISTS semantic_chunks (\n    rowid INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    document_id TEXT NOT NULL,\n    chunk_index INTEGER NOT NULL,\n    kind TEXT NOT NULL,\n"
    "    field TEXT NOT NULL,\n    heading_path_json TEXT,\n    source_text TEXT NOT NULL,\n"
    "    source_utf16_offset INTEGER NOT NULL,\n    source_utf16_length INTEGER NOT NULL,\n"
    "    start_second REAL,\n    embedding BLOB NOT NULL\n)",
    "CREATE INDEX IF NOT EXISTS semantic_chunks_document ON semantic_chunks(document_id)",
    "CREATE INDEX IF NOT EXISTS semantic_documents_modified ON semantic_documents(modified_at)",
};

std::atomic<void (*)(int)> schemaStepHook{nullptr};

void afterSchemaStep(int step)
{
    // Loaded once into a local, so resetting the hook meanwhile cannot turn the call into one
    // through null.
    if (auto hook = schemaStepHook.load()) hook(step);
}

// Keeps 16 hex digits, the first 64 bits of the digest.
std::string hex16(std::string_view bytes)
{
    return platform::sha256Hex(bytes).substr(0, 16);
}

// Treats "é" as one code point and "e" with a combining accent as equal by comparing their NFC
// forms. Identical bytes skip ICU, and an ICU failure counts as unequal.
bool canonicallyEqual(std::string_view a, std::string_view b)
{
    if (a == b) return true;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return false;
    // ICU calls do nothing once `status` holds a failure, so one check after both is enough.
    const auto left = nfc->normalize(icu::UnicodeString::fromUTF8(a), status);
    const auto right = nfc->normalize(icu::UnicodeString::fromUTF8(b), status);
    return U_SUCCESS(status) && left == right;
}

}  // namespace

void detail::setSchemaStepHookForTesting(void (*hook)(int step))
{
    schemaStepHook.store(hook);
}

std::filesystem::path SemanticVectorStore::fileURL(const std::filesystem::path& directory, std::string_view trimmedLibraryID,
                                                   const SemanticEmbeddingModelDescriptor& descriptor,
                                                   std::int64_t strategyVersion)
{
    // Marks where each field ends: without it "ab" with "c" and "a" with "bc" would give the same
    // name.
    const std::string separator = "\x1f";
    // A change of model, revision, dimension or strategy version leads to a different file, so
    // vectors of different models do not mix.
    const std::string model = descriptor.modelID + separator + descriptor.revision + separator +
                              detail::decimalText(descriptor.dimension) + separator + "strategy" +
                              detail::decimalText(strategyVersion);
    return directory / "WorkspaceSemanticIndex" / ("lib-" + hex16(trimmedLibraryID) + "-" + hex16(model) + ".sqlite");
}

SemanticResult<std::unique_ptr<SemanticVectorStore>> SemanticVectorStore::open(const std::filesystem::path& directory,
                                                                                 std::string_view libraryID,
                                                                                 SemanticEmbeddingModelDescriptor descriptor,
                                                                                 std::int64_t strategyVersion)
{
    if (!descriptor.isValid())
        return SemanticError::invalidModelDescriptor("modelID/revision must be non-empty and dimension positive (got " +
                                                     detail::decimalText(descriptor.dimension) + ")");
    const std::string trimmed(detail::trimmedWhitespace(libraryID));
    if (trimmed.empty() || platform::graphemeCount(trimmed) > 1024)
        return SemanticError::providerUnavailable("invalid library id");
    // Derived before the descriptor is moved into the store.
    auto url = fileURL(directory, trimmed, descriptor, strategyVersion);
    auto database = SearchDatabase::open(url);
    if (!database) return SemanticError::from(database.error());
    // Uses `new` because the constructor is private and out of reach for `std::make_unique`. From
    // here on a failed step destroys the store, whose destructor closes the connection.
    std::unique_ptr<SemanticVectorStore> store(
        new SemanticVectorStore(std::move(*database), trimmed, std::move(descriptor), strategyVersion, std::move(url)));
    // The similarity scan reads every vector of the file: mapped pages save
    // SQLite a copy of each page into its cache. A limit, not a reservation;
    // files and SQL are the same either way.
    if (auto status = store->execute("PRAGMA mmap_size=1073741824"); !status) return status.error();
    if (auto status = store->prepareSchema(); !status) return status.error();
    return store;
}

SemanticVectorStore::SemanticVectorStore(std::shared_ptr<SearchDatabase> database, std::string libraryID,
                                         SemanticEmbeddingModelDescriptor descriptor, std::int64_t strategyVersion,
                                         std::filesystem::path url)
    : database_(std::move(database)),
      libraryID_(std::move(libraryID)),
      descriptor_(std::move(descriptor)),
      strategyVersion_(strategyVersion),
      url_(std::move(url))
{
}

SemanticVectorStore::~SemanticVectorStore()
{
    // Also runs after an explicit `close()`, so closing the database twice must stay harmless.
    close();
}

void SemanticVectorStore::close()
{
    database_->close();
}

SemanticResult<SemanticBlobStatement> SemanticVectorStore::prepare(const std::string& sql)
{
    return semanticResult(database_->prepare(sql));
}

SemanticStatus SemanticVectorStore::execute(const std::string& sql)
{
    return semanticResult(database_->execute(sql));
}

// Hands the given error back as a status, so callers can undo and return in one statement.
SemanticStatus SemanticVectorStore::rollback(SemanticError error)
{
    // The failure that caused the rollback is the one to report.
    (void)database_->execute("ROLLBACK");
    return error;
}

// Version 1 is checked against the metadata, version 0 is taken as a new file, and any other
// version is refused untouched.
SemanticStatus SemanticVectorStore::prepareSchema()
{
    auto statement = prepare("PRAGMA user_version");
    if (!statement) return statement.error();
    auto row = semanticResult(statement->step());
    if (!row) return row.error();
    // SQLite reports 0 for a file whose version was never set.
    const std::int64_t version = *row ? statement->columnInt64(0) : 0;
    statement->finalize();
    if (version == 1) return checkMetadata();
    if (version != 0) return SemanticError::unsupportedDatabaseVersion(version);

    bool chunksExist = false;
    if (auto exists = prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'semantic_chunks'")) {
        auto found = exists->step();
        chunksExist = found.ok() && *found && exists->columnInt64(0) > 0;
    }
    // Refused here because IF NOT EXISTS would otherwise silently adopt the old tables and stamp
    // them as version 1.
    if (chunksExist) return SemanticError::database("unversioned semantic index database", kCorruptCode);
    return createSchema();
}

SemanticStatus SemanticVectorStore::createSchema()
{
    // One transaction for tables, metadata and version: a process that stops
    // half way leaves the file as it was (version 0 without tables), never
    // tables without a version, which every later open would refuse.
    if (auto status = execute("BEGIN IMMEDIATE"); !status) return status;
    // Counts on across both loops: the five schema statements are steps 0 to 4, the six metadata
    // rows 5 to 10.
    int step = 0;
    for (const char* sql : kSchema) {
        if (auto status = execute(sql); !status) return rollback(status.error());
        afterSchemaStep(step++);
    }
    const std::pair<std::string, std::string> rows[] = {
        {"library_id", libraryID_},
        {"model_id", descriptor_.modelID},
        {"model_revision", descriptor_.revision},
        {"dimension", detail::decimalText(descriptor_.dimension)},
        {"strategy_version", detail::decimalText(strategyVersion_)},
        {"embedding_format", "float16-le"},
    };
    for (const auto& [key, value] : rows) {
        auto statement = prepare(
            "INSERT INTO semantic_meta(key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        if (!statement) return rollback(statement.error());
        statement->bindText(key, 1);
        statement->bindText(value, 2);
        if (auto row = statement->step(); !row) return rollback(SemanticError::from(row.error()));
        statement->finalize();
        afterSchemaStep(step++);
    }
    // The version lives in the database header and is part of the transaction, so it appears
    // together with the tables or not at all.
    if (auto status = execute("PRAGMA user_version = 1"); !status) return rollback(status.error());
    // A failed COMMIT can leave the transaction open, hence the rollback here too.
    if (auto status = execute("COMMIT"); !status) return rollback(status.error());
    return {};
}

// Separates two outcomes: an error when the query fails, an empty optional when the key has no
// row.
SemanticResult<std::optional<std::string>> SemanticVectorStore::metadataValue(const std::string& key)
{
    auto statement = prepare("SELECT value FROM semantic_meta WHERE key = ?1");
    if (!statement) return statement.error();
    statement->bindText(key, 1);
    auto row = semanticResult(statement->step());
    if (!row) return row.error();
    if (!*row) return std::optional<std::string>();
    return std::optional<std::string>(statement->columnTextOrEmpty(0));
}

// The library is compared before the model, so a file that differs in both reports the library
// mismatch. The file name holds only shortened hashes, while this compares the full values.
SemanticStatus SemanticVectorStore::checkMetadata()
{
    auto library = metadataValue("library_id");
    if (!library) return library.error();
    if (!*library) return SemanticError::database("semantic_meta is missing the library id", kCorruptCode);
    if (!canonicallyEqual(**library, libraryID_)) return SemanticError::libraryMismatch(**library, libraryID_);

    std::string stored[4];
    const char* keys[] = {"model_id", "model_revision", "dimension", "strategy_version"};
    for (int i = 0; i < 4; ++i) {
        auto value = metadataValue(keys[i]);
        if (!value) return value.error();
        // A missing row becomes visible text in the mismatch error instead of a failure of its
        // own.
        stored[i] = value->value_or("<missing>");
    }
    // Both summaries must be built in the same format, as they are compared as text: dimension 384
    // stored against 768 requested differs in "dim=384" and "dim=768".
    const std::string storedSummary = stored[0] + " @ " + stored[1] + " dim=" + stored[2] + " strategy=" + stored[3];
    const std::string requestedSummary = descriptor_.modelID + " @ " + descriptor_.revision + " dim=" +
                                         detail::decimalText(descriptor_.dimension) + " strategy=" +
                                         detail::decimalText(strategyVersion_);
    if (storedSummary != requestedSummary) return SemanticError::modelMismatch(storedSummary, requestedSummary);
    return {};
}

}  // namespace sorvane::workspace
