#include "workspace/search/SearchDatabase.h"
#include "platform/concurrency/ManualClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

using namespace sorvane::workspace;
using sorvane::test::TempDir;

namespace {

// Returns null after recording the failure, because a helper with a return value cannot use the
// ASSERT macros. Callers therefore assert the pointer before using it.
std::shared_ptr<SearchDatabase> openOrFail(const std::filesystem::path& file)
{
    auto opened = SearchDatabase::open(file);
    if (!opened) {
        ADD_FAILURE() << describe(opened.error());
        return nullptr;
    }
    return *opened;
}

// Gives the first column of the first row. Errors and missing rows come back as text in angle
// brackets, so a failed comparison shows what went wrong.
std::string firstText(SearchDatabase& database, const std::string& sql)
{
    auto statement = database.prepare(sql);
    if (!statement) return "<" + statement.error().description() + ">";
    auto row = statement->step();
    if (!row || !*row) return "<no row>";
    return statement->columnTextOrEmpty(0);
}

}  // namespace

TEST(SearchDatabase, OpeningInAMissingNestedFolderCreatesItWithWriteAheadLogging)
{
    TempDir dir;
    const auto file = dir / "a/b/c/index.sqlite";
    auto database = openOrFail(file);
    ASSERT_TRUE(database);
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_EQ(firstText(*database, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(firstText(*database, "PRAGMA synchronous"), "1");  // NORMAL
    EXPECT_EQ(firstText(*database, "PRAGMA busy_timeout"), "3000");
}

// Two windows (or processes) opening a library's brand-new index at once:
// the one that comes second meets the first one's lock while it switches the
// file to write-ahead logging, and waits its turn instead of failing.
TEST(SearchDatabase, OpeningAFileAnotherConnectionIsSettingUpWaitsForIt)
{
    TempDir dir;
    const auto file = dir / "index.sqlite";
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // The exclusive lock is taken before the opener thread starts, so the opener is sure to meet
    // it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    sorvane::concurrency::ManualClock clock;
    // Filled in by the opener thread and read here only after the join. The optional is needed
    // because the result exists only once open returns.
    std::optional<decltype(SearchDatabase::open(file))> opened;
    std::atomic<bool> finished{false};
    std::thread opener([&] {
        opened.emplace(SearchDatabase::open(file, &clock));
        finished = true;
    });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A pending timer on the manual clock shows that the opener has met the lock and is waiting to
    // retry. Only then is the lock released, so the waiting path is really taken. The 60 seconds
    // are real time and bound the polling if neither happens.
    while (!finished && clock.pendingTimers() == 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::yield();
    }
    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // Manual time stands still unless it is advanced, so the opener's retry would not fire by
    // itself. Each pass moves the clock by one millisecond while a timer is pending, and otherwise
    // yields to let the opener run.
    while (!finished && std::chrono::steady_clock::now() < giveUp) {
        if (clock.pendingTimers() == 0) {
            std::this_thread::yield();
            continue;
        }
        clock.advance(std::chrono::milliseconds(1));
    }
    opener.join();

    ASSERT_TRUE(opened.has_value());
    ASSERT_TRUE(*opened) << describe(opened->error());
    // The three dereferences go through the optional, the result and the shared pointer.
    EXPECT_EQ(firstText(***opened, "PRAGMA journal_mode"), "wal");
}

TEST(SearchDatabase, AFileWhereTheFolderShouldBeIsAFileSystemError)
{
    TempDir dir;
    // A regular file takes the name that the path needs for a folder, so the parent folder cannot
    // be created. The error is then the file system alternative, not a SearchError.
    dir.write("blocker", "x");
    auto opened = SearchDatabase::open(dir / "blocker/index.sqlite");
    ASSERT_FALSE(opened);
    EXPECT_TRUE(std::holds_alternative<SearchFileSystemError>(opened.error()));
}

TEST(SearchDatabase, AFileThatIsNoDatabaseFailsWithSQLitesError)
{
    TempDir dir;
    // The content lacks the header that every non-empty SQLite file starts with, so SQLite itself
    // rejects it with SQLITE_NOTADB.
    const auto file = dir.write("junk.sqlite", std::string(4096, 'x'));
    auto opened = SearchDatabase::open(file);
    ASSERT_FALSE(opened);
    const auto* error = std::get_if<SearchError>(&opened.error());
    ASSERT_NE(error, nullptr);
    ASSERT_TRUE(error->is<SearchError::Database>());
    EXPECT_EQ(error->as<SearchError::Database>()->code, SQLITE_NOTADB);
}

TEST(SearchDatabase, ClosedDatabaseRefusesWorkWithMisuseCode)
{
    TempDir dir;
    auto database = openOrFail(dir / "db.sqlite");
    ASSERT_TRUE(database);
    auto statement = database->prepare("SELECT 1");
    ASSERT_TRUE(statement);
    database->close();
    // Closing twice is deliberate: the second call must have no effect.
    database->close();
    EXPECT_TRUE(database->isClosed());
    EXPECT_EQ(database->lastInsertRowID(), -1);

    // Code 21 is SQLITE_MISUSE. Both execute and prepare must give this same error once the
    // database is closed.
    const auto closed = SearchError::database("database closed", 21);
    auto executed = database->execute("SELECT 1");
    ASSERT_FALSE(executed);
    EXPECT_EQ(executed.error(), closed);
    auto prepared = database->prepare("SELECT 1");
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error(), closed);
    // A statement prepared before the close still runs on the closing
    // connection and reports the closed message on failure.
    auto row = statement->step();
    ASSERT_TRUE(row);
    EXPECT_TRUE(*row);
}

TEST(SearchDatabase, PreparingNoStatementFailsWithCodeZero)
{
    TempDir dir;
    auto database = openOrFail(dir / "db.sqlite");
    ASSERT_TRUE(database);
    // SQLite reports success for text without a statement but hands back no statement. The wrapper
    // turns that into an error that keeps the code 0, so a zero code here does not mean success.
    for (const char* sql : {"", "   ", "-- only a comment"}) {
        auto prepared = database->prepare(sql);
        ASSERT_FALSE(prepared) << sql;
        ASSERT_TRUE(prepared.error().is<SearchError::Database>());
        EXPECT_EQ(prepared.error().as<SearchError::Database>()->code, 0) << sql;
    }
    auto bad = database->prepare("SELEC 1");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().as<SearchError::Database>()->code, SQLITE_ERROR);
    EXPECT_NE(bad.error().as<SearchError::Database>()->message.find("syntax error"), std::string::npos);
}

TEST(SearchDatabase, FinalizedStatementFailsToStepAndIgnoresBinds)
{
    TempDir dir;
    auto database = openOrFail(dir / "db.sqlite");
    ASSERT_TRUE(database);
    auto statement = database->prepare("SELECT ?1");
    ASSERT_TRUE(statement);
    statement->finalize();
    // A second finalize must be harmless, and so must the bind after it; only the step reports the
    // error.
    statement->finalize();
    statement->bindText("x", 1);
    auto row = statement->step();
    ASSERT_FALSE(row);
    EXPECT_EQ(row.error(), SearchError::database("statement already finalized", 21));
    // Column reads have no way to report an error, so a finalized statement reads as null: zero,
    // no text, and isNull true.
    EXPECT_EQ(statement->columnInt64(0), 0);
    EXPECT_EQ(statement->columnText(0), std::nullopt);
    EXPECT_TRUE(statement->isNull(0));
}

TEST(SearchDatabase, BindingsRoundTripAndTextStopsAtNul)
{
    TempDir dir;
    auto database = openOrFail(dir / "db.sqlite");
    ASSERT_TRUE(database);
    ASSERT_TRUE(database->execute("CREATE TABLE t(a, b, c, d, e)"));
    auto insert = database->prepare("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5)");
    ASSERT_TRUE(insert);
    // The explicit length keeps the NUL inside the string; built from the literal alone it would
    // already end at "ab". Five bytes go in and "ab" is read back. Parameters count from 1,
    // columns from 0.
    insert->bindText(std::string("ab\0cd", 5), 1);
    insert->bindDouble(2.5, 2);
    insert->bindInt64(INT64_MAX, 3);
    insert->bindNull(4);
    insert->bindBlob({0, 1, 2}, 5);
    ASSERT_TRUE(insert->step());
    EXPECT_EQ(database->lastInsertRowID(), 1);

    auto select = database->prepare("SELECT a, b, c, d, e FROM t");
    ASSERT_TRUE(select);
    auto row = select->step();
    ASSERT_TRUE(row && *row);
    EXPECT_EQ(select->columnText(0), "ab");
    EXPECT_EQ(select->columnDouble(1), 2.5);
    EXPECT_EQ(select->columnInt64(2), INT64_MAX);
    EXPECT_TRUE(select->isNull(3));
    EXPECT_EQ(select->columnText(3), std::nullopt);
    EXPECT_EQ(select->columnBlob(4), (std::vector<std::uint8_t>{0, 1, 2}));
    // A null column read as a blob is an empty vector, while read as text it is nullopt, so only
    // isNull or the text tells null from empty.
    EXPECT_EQ(select->columnBlob(3), std::vector<std::uint8_t>{});
    // Running out of rows is a success holding false, not an error.
    auto done = select->step();
    ASSERT_TRUE(done);
    EXPECT_FALSE(*done);
}

TEST(SearchDatabase, StepFailureCarriesTheConnectionsMessageAndCode)
{
    TempDir dir;
    auto database = openOrFail(dir / "db.sqlite");
    ASSERT_TRUE(database);
    ASSERT_TRUE(database->execute("CREATE TABLE t(a TEXT PRIMARY KEY)"));
    ASSERT_TRUE(database->execute("INSERT INTO t VALUES ('x')"));
    auto insert = database->prepare("INSERT INTO t VALUES (?1)");
    ASSERT_TRUE(insert);
    insert->bindText("x", 1);
    auto stepped = insert->step();
    ASSERT_FALSE(stepped);
    // The expected code is the primary SQLITE_CONSTRAINT, not the extended code for primary keys,
    // and the message names table and column.
    EXPECT_EQ(stepped.error(), SearchError::database("UNIQUE constraint failed: t.a", SQLITE_CONSTRAINT));
}
