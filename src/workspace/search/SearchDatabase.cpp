#include "workspace/search/SearchDatabase.h"

#include <sqlite3.h>

namespace sorvane::workspace {

namespace {
constexpr const char* kClosedMessage = "database closed";
}

std::string SearchFileSystemError::description() const
{
    return "Cannot create folder " + path + ": " + code.message();
}

std::string describe(const SearchOpenError& error)
{
    return std::visit([](const auto& e) { return e.description(); }, error);
}

SearchResult<std::shared_ptr<SearchDatabase>, SearchOpenError> SearchDatabase::open(const std::filesystem::path& file,
                                                                                   concurrency::Clock* busyClock)
{
    std::error_code fileError;
    const auto folder = file.parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, fileError);
        if (fileError) return SearchOpenError(SearchFileSystemError{folder.string(), fileError});
    }

    sqlite3* handle = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    const int result = sqlite3_open_v2(file.c_str(), &handle, flags, nullptr);
    if (result != SQLITE_OK || !handle) {
        std::string message = handle ? sqlite3_errmsg(handle) : "open failed (" + std::to_string(result) + ")";
        if (handle) sqlite3_close_v2(handle);
        return SearchOpenError(SearchError::database(std::move(message), result));
    }

    std::shared_ptr<SearchDatabase> database(new SearchDatabase(handle));
    // The wait for another connection's lock comes first: switching a new
    // file to write-ahead logging takes a lock, which a second window or
    // process opening the same new index at that moment must wait for.
    const std::string busyTimeout = "PRAGMA busy_timeout=" + std::to_string(detail::kSearchBusyTimeout.count());
    if (auto status = database->execute(busyTimeout); !status) return SearchOpenError(status.error());
    // Replaces the timeout's handler.
    if (busyClock) {
        database->busyWait_ = std::make_unique<detail::SearchBusyWait>(*busyClock);
        database->busyWait_->install(handle);
    }
    // The larger page cache (16 MiB instead of 2) is for queries: they read
    // columns stored after the body, so each candidate row walks the body's
    // overflow pages, which should stay cached from one query to the next.
    // A checkpoint every 4000 pages (16 MiB of log) instead of 1000: a write
    // batch rewrites the same full-text index pages, and each checkpoint
    // copies them into the file again.
    for (const std::string pragma : {std::string("PRAGMA journal_mode=WAL"), std::string("PRAGMA synchronous=NORMAL"),
                                     std::string("PRAGMA cache_size=-16384"), std::string("PRAGMA wal_autocheckpoint=4000")}) {
        if (auto status = database->execute(pragma); !status) return SearchOpenError(status.error());
    }
    if (auto status = database->ensureFTS5(); !status) return SearchOpenError(status.error());
    return database;
}

SearchDatabase::SearchDatabase(sqlite3* handle) : handle_(handle) {}

SearchDatabase::~SearchDatabase()
{
    close();
}

SearchStatus SearchDatabase::ensureFTS5()
{
    auto statement = prepare("SELECT sqlite_compileoption_used('ENABLE_FTS5')");
    if (!statement) return statement.error();
    auto row = statement->step();
    if (!row) return row.error();
    const bool available = *row && statement->columnInt64(0) == 1;
    statement->finalize();
    if (!available) return SearchError::fts5Unavailable();
    return {};
}

std::string SearchDatabase::currentErrorMessage() const
{
    std::lock_guard lock(closeLock_);
    return handle_ ? sqlite3_errmsg(handle_) : kClosedMessage;
}

SearchStatus SearchDatabase::execute(const std::string& sql)
{
    sqlite3* handle = nullptr;
    {
        std::lock_guard lock(closeLock_);
        handle = handle_;
    }
    if (!handle) return SearchError::database(kClosedMessage, SQLITE_MISUSE);
    const int result = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) return SearchError::database(currentErrorMessage(), result);
    return {};
}

SearchResult<SearchStatement> SearchDatabase::prepare(const std::string& sql)
{
    sqlite3* handle = nullptr;
    {
        std::lock_guard lock(closeLock_);
        handle = handle_;
    }
    if (!handle) return SearchError::database(kClosedMessage, SQLITE_MISUSE);
    sqlite3_stmt* statement = nullptr;
    const int result = sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr);
    if (result != SQLITE_OK || !statement) {
        if (statement) sqlite3_finalize(statement);
        return SearchError::database(currentErrorMessage(), result);
    }
    std::weak_ptr<const SearchDatabase> weak = weak_from_this();
    return SearchStatement(statement, [weak]() -> std::string {
        if (auto database = weak.lock()) return database->currentErrorMessage();
        return kClosedMessage;
    });
}

SearchStatus SearchDatabase::createFunction(const char* name, int argumentCount, ScalarFunction function)
{
    sqlite3* handle = nullptr;
    {
        std::lock_guard lock(closeLock_);
        handle = handle_;
    }
    if (!handle) return SearchError::database(kClosedMessage, SQLITE_MISUSE);
    const int result = sqlite3_create_function_v2(handle, name, argumentCount, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                                  nullptr, function, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) return SearchError::database(currentErrorMessage(), result);
    return {};
}

SearchResult<SearchStatement*> SearchDatabase::cachedStatement(const std::string& sql)
{
    if (auto found = cachedStatements_.find(sql); found != cachedStatements_.end()) {
        found->second->reset();
        return found->second.get();
    }
    auto statement = prepare(sql);
    if (!statement) return statement.error();
    auto& slot = cachedStatements_[sql];
    slot = std::make_unique<SearchStatement>(std::move(*statement));
    return slot.get();
}

void SearchDatabase::close()
{
    // Kept statements go first, so that the connection closes at once.
    cachedStatements_.clear();
    std::lock_guard lock(closeLock_);
    if (didClose_ || !handle_) return;
    didClose_ = true;
    // close_v2 lets statements still alive finalise later.
    sqlite3_close_v2(handle_);
    handle_ = nullptr;
}

bool SearchDatabase::isClosed() const
{
    std::lock_guard lock(closeLock_);
    return didClose_;
}

std::int64_t SearchDatabase::lastInsertRowID() const
{
    std::lock_guard lock(closeLock_);
    return handle_ ? sqlite3_last_insert_rowid(handle_) : -1;
}

}  // namespace sorvane::workspace
