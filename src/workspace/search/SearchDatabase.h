#pragma once

#include "workspace/search/SearchResult.h"
#include "workspace/search/SearchStatement.h"
#include "workspace/search/detail/SearchBusyWait.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>
#include <variant>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace sorvane::workspace {

/// The folder of a database file could not be made; passed on as the file
/// system reported it.
struct SearchFileSystemError {
    std::string path;
    std::error_code code;
    std::string description() const;
    bool operator==(const SearchFileSystemError&) const = default;
};

/// Opening fails either in the file system or in SQLite.
using SearchOpenError = std::variant<SearchError, SearchFileSystemError>;
std::string describe(const SearchOpenError& error);

/// One open SQLite connection in serialized mode with write-ahead logging,
/// synchronous NORMAL, a 3000 ms busy timeout and a 16 MiB page cache,
/// checked for FTS5. Callers
/// write their own SQL; statements are prepared per use. Closing is final;
/// the connection also closes when the last reference goes.
class SearchDatabase : public std::enable_shared_from_this<SearchDatabase> {
public:
    /// Creates the file's folder chain, opens (or creates) the file, sets the
    /// pragmas and checks for FTS5; nothing stays open on failure. With
    /// `busyClock` the wait for a lock held elsewhere runs on that clock
    /// (which must outlive the connection) instead of SQLite's own.
    static SearchResult<std::shared_ptr<SearchDatabase>, SearchOpenError> open(const std::filesystem::path& file,
                                                                                concurrency::Clock* busyClock = nullptr);

    ~SearchDatabase();
    SearchDatabase(const SearchDatabase&) = delete;
    SearchDatabase& operator=(const SearchDatabase&) = delete;

    /// Runs one or more statements. After close: "database closed", code 21.
    SearchStatus execute(const std::string& sql);
    /// Compiles one statement; a text without a statement fails with code 0.
    SearchResult<SearchStatement> prepare(const std::string& sql);
    /// A deterministic SQL function of UTF-8 text for this connection's
    /// statements. After close: "database closed", code 21.
    using ScalarFunction = void (*)(sqlite3_context*, int, sqlite3_value**);
    SearchStatus createFunction(const char* name, int argumentCount, ScalarFunction function);
    /// A statement prepared once and kept for reuse by the owner's single
    /// executor, handed out reset and without bindings; callers reset it when
    /// done with it and never finalise it. Valid until close.
    SearchResult<SearchStatement*> cachedStatement(const std::string& sql);
    /// Closes the connection; later calls do nothing.
    void close();
    bool isClosed() const;
    /// The row id of the last insert, or -1 once closed.
    std::int64_t lastInsertRowID() const;

private:
    explicit SearchDatabase(sqlite3* handle);
    std::string currentErrorMessage() const;
    SearchStatus ensureFTS5();

    sqlite3* handle_ = nullptr;
    std::unique_ptr<detail::SearchBusyWait> busyWait_;
    std::unordered_map<std::string, std::unique_ptr<SearchStatement>> cachedStatements_;
    mutable std::mutex closeLock_;
    bool didClose_ = false;
};

}  // namespace sorvane::workspace
