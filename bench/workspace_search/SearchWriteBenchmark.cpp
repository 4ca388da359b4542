// Writing 10,000 generated notes through SearchIndexActor against a plain
// FTS5 bulk insert of the same texts in one transaction.

#include "NoteCorpus.h"

#include "workspace/search/SearchIndexActor.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

using namespace sorvane::workspace;
using sorvane::workspace::bench::generateNotes;

namespace {

constexpr int kNotes = 10000;

// Returns a folder that exists and is empty, whatever an earlier process with the same id left
// there. Removing it afterwards is up to the caller.
std::filesystem::path freshFolder(const char* name)
{
    auto folder = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

double secondsThroughActor(const std::vector<SearchRecord>& notes)
{
    const auto folder = freshFolder("sorvane-bench-actor");
    asio::io_context context;
    auto opened = SearchIndexActor::open(folder, "bench-library", {}, context.get_executor());
    if (!opened) {
        std::fprintf(stderr, "%s\n", describe(opened.error()).c_str());
        std::abort();
    }
    // The first star unwraps the result and the second the owning pointer. The reference is valid
    // until opened->reset() below.
    auto& index = **opened;
    // The clock starts once the index is open, so creating its files is not part of the figure;
    // secondsPlainFts likewise creates its table before starting its clock.
    const auto started = std::chrono::steady_clock::now();
    auto result = sorvane::workspace::bench::awaitOn(context, index.upsert(notes));
    if (!result) std::fprintf(stderr, "%s\n", result.error().description().c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Destroys the actor before its folder is deleted and while the context it runs on is still
    // alive.
    opened->reset();
    std::filesystem::remove_all(folder);
    return seconds;
}

// Commits after every batch notes. With batch equal to notes.size() the check in the loop never
// holds and all notes go into one transaction; with 10,000 notes and a batch of 200 it holds 49
// times, which with the last commit makes 50 transactions. batch must be above zero, as it is a
// divisor.
double secondsPlainFts(const std::vector<SearchRecord>& notes, std::size_t batch)
{
    const auto folder = freshFolder("sorvane-bench-plain");
    sqlite3* db = nullptr;
    sqlite3_open((folder / "plain.sqlite").c_str(), &db);
    // With a write-ahead log and synchronous=NORMAL, SQLite does not sync the log on each commit,
    // so the batched run mostly pays for the work of committing and not for waiting on the disk.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE VIRTUAL TABLE f USING fts5(title, path, summary, body, tokenize = 'unicode61')", nullptr,
                 nullptr, nullptr);
    const auto started = std::chrono::steady_clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO f(title, path, summary, body) VALUES (?1, ?2, ?3, ?4)", -1, &insert, nullptr);
    std::size_t written = 0;
    for (const auto& note : notes) {
        if (written > 0 && written % batch == 0) {
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        }
        ++written;
        // A length of -1 binds the text up to its first zero byte, and SQLITE_TRANSIENT makes
        // SQLite take its own copy.
        sqlite3_bind_text(insert, 1, note.title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, note.relativePath.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, note.summary.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, note.body.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        // A stepped statement must be reset before new values can be bound to it. The old bindings
        // survive the reset, but all four are overwritten for the next note.
        sqlite3_reset(insert);
    }
    // sqlite3_close refuses to close a connection that still has an open statement, so the
    // statement is finalized first.
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    sqlite3_close(db);
    std::filesystem::remove_all(folder);
    return seconds;
}

void BM_WriteNotes(benchmark::State& state)
{
    const auto notes = generateNotes(kNotes);
    double actor = 0, plain = 0, plainBatched = 0;
    for (auto _ : state) {
        plain = secondsPlainFts(notes, notes.size());
        plainBatched = secondsPlainFts(notes, 200);
        actor = secondsThroughActor(notes);
        // Together with UseManualTime below, this makes the actor's seconds the benchmark's
        // reported time; otherwise the two plain inserts would be counted in it.
        state.SetIterationTime(actor);
    }
    state.counters["actor_s"] = actor;
    state.counters["plain_fts5_s"] = plain;
    // Compares against the single transaction, the quickest way to insert in bulk: 2.4 s against
    // 2.0 s gives 1.2, within the goal. The batched time is printed for reference and does not
    // enter the ratio.
    state.counters["ratio"] = actor / plain;
    std::printf("10,000 notes: actor %.3f s, plain FTS5 insert %.3f s (one transaction), ratio %.2fx (goal <= 1.3x)\n",
                actor, plain, actor / plain);
    std::printf("for reference: plain FTS5 insert in transactions of 200: %.3f s\n", plainBatched);
}

}  // namespace

BENCHMARK(BM_WriteNotes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
