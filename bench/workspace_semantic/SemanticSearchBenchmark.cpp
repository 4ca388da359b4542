// Semantic search over the 10,000 generated notes of the full-text benchmark,
// indexed with a provider that makes one fixed pseudo-random unit vector of
// 1024 dimensions per text (about 50,000 chunks). Each figure stands beside a
// bound measured in the same run on the same machine:
// - the p95 of a relevance search (the provider's query vector costs nothing)
//   beside the p95 of a bare SQLite loop that reads the scan's three columns
//   of the same file, with the store's memory mapping and without;
// - the rate of half-precision decoding plus dot product beside one core's
//   memory read bandwidth.
#include "workspace/semantic/Float16.h"
#include "workspace/semantic/SemanticIndexActor.h"
#include "workspace/semantic/detail/VectorMath.h"

#include "../workspace_search/NoteCorpus.h"

#include <asio/io_context.hpp>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

using namespace sorvane::workspace;

namespace {

// The provider's descriptor and its vectors both use this value and have to agree. At two bytes
// per half-precision number, one stored vector takes 2,048 bytes.
constexpr std::int64_t kDimension = 1024;
constexpr int kNotes = 10'000;
constexpr int kQueries = 40;

// Folds the bytes of the text into a 64-bit seed by XOR and multiplication, where overflow wraps
// as unsigned arithmetic does, and draws the vector from a generator with that seed. Equal texts
// thus get equal vectors without any table being kept. Empty text leaves the starting seed and
// still gets a vector.
std::vector<float> unitVectorFor(std::string_view text)
{
    std::uint64_t seed = 1469598103934665603ull;
    // Read as unsigned char because UTF-8 bytes above 127 may be negative as plain char and would
    // then flip the upper bits of the seed too.
    for (const unsigned char c : text) seed = (seed ^ c) * 1099511628211ull;
    std::mt19937_64 random(seed);
    std::normal_distribution<float> normal;
    std::vector<float> v(kDimension);
    float sum = 0;
    for (auto& x : v) sum += (x = normal(random)) * x;
    for (auto& x : v) x /= std::sqrt(sum);
    return v;
}

// Stands in for a real model, so that indexing and search times contain almost no embedding cost.
// Documents and queries go through the same function; the vectors carry no meaning, so the ranking
// is arbitrary while the work of scanning stays the same.
class HashedProvider : public SemanticEmbeddingProviding {
public:
    asio::awaitable<SemanticProviderResult<SemanticEmbeddingModelDescriptor>> descriptor() override
    {
        co_return SemanticEmbeddingModelDescriptor{"bench-model", "1", kDimension};
    }
    asio::awaitable<SemanticProviderResult<std::vector<SemanticVector>>> embedDocuments(std::vector<std::string> texts) override
    {
        co_return embed(texts);
    }
    asio::awaitable<SemanticProviderResult<std::vector<SemanticVector>>> embedQueries(std::vector<std::string> texts) override
    {
        co_return embed(texts);
    }

private:
    // Keeps the order of the input: the vector at position i belongs to the text at position i.
    static std::vector<SemanticVector> embed(const std::vector<std::string>& texts)
    {
        std::vector<SemanticVector> out;
        out.reserve(texts.size());
        for (const auto& text : texts) out.push_back(unitVectorFor(text));
        return out;
    }
};

// Passes the value of a coroutine out through an optional, so T needs no default constructor. The
// optional has to outlive the coroutine, which awaitOn ensures by waiting until it is filled or
// the operation has failed.
template <class T>
asio::awaitable<void> storeResult(asio::awaitable<T> operation, std::optional<T>* out)
{
    out->emplace(co_await std::move(operation));
}

// Runs one operation on the context, whose work may run out between calls
// (an io_context then stays stopped until it is restarted).
template <class T>
T awaitOn(asio::io_context& context, asio::awaitable<T> operation)
{
    std::optional<T> result;
    std::exception_ptr failure;
    asio::co_spawn(context, storeResult(std::move(operation), &result), [&](std::exception_ptr error) { failure = error; });
    // run_one returns 0 when the context has nothing left to do, and the context then counts as
    // stopped. Without restart each further run_one would return at once, and work posted later
    // would never run.
    while (!result && !failure) {
        if (context.run_one() == 0) context.restart();
    }
    // An exception from the operation surfaces in the caller of awaitOn instead of being lost in
    // the completion handler.
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}

// Takes the sample of rank ceil(0.95 * n): for the 40 queries that is rank 38, index 37, with two
// slower samples above it. samples must not be empty, since rank 0 has no index.
double p95(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(samples.size()))) - 1];
}

template <class F>
double millisecondsOf(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// An indexed library that lives as long as the process, with the facts the benchmark reports about
// it. The context is declared before the index so that it outlives it.
struct Library {
    asio::io_context context;
    std::filesystem::path folder;
    std::unique_ptr<SemanticIndexActor> index;
    std::filesystem::path file;
    std::int64_t chunks = 0;
    double indexingSeconds = 0;

    Library()
    {
        folder = std::filesystem::temp_directory_path() / ("sorvane-bench-semantic-search-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        auto created = awaitOn(context, SemanticIndexActor::create(folder, "bench", std::make_shared<HashedProvider>(),
                                                                          {}, context.get_executor()));
        if (!created) {
            std::fprintf(stderr, "%s\n", created.error().description().c_str());
            std::abort();
        }
        index = std::move(*created);
        auto notes = bench::generateNotes(kNotes);
        const auto start = std::chrono::steady_clock::now();
        // Feeds the notes in 20 calls of 500; std::min ends the last range at the end of the
        // vector when the count is no multiple of 500.
        for (std::size_t begin = 0; begin < notes.size(); begin += 500) {
            std::vector<SearchRecord> batch(notes.begin() + static_cast<std::ptrdiff_t>(begin),
                                            notes.begin() + static_cast<std::ptrdiff_t>(std::min(notes.size(), begin + 500)));
            auto result = awaitOn(context, index->upsert(std::move(batch)));
            if (!result) {
                std::fprintf(stderr, "%s\n", result.error().description().c_str());
                std::abort();
            }
        }
        // Covers copying the batches, making the vectors and storing them, but not generating the
        // notes.
        indexingSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        chunks = *awaitOn(context, index->chunkCount());
        file = *awaitOn(context, index->databaseURL());
    }
    ~Library()
    {
        // awaitOn keeps its result in a std::optional<T>, which cannot hold void, so a small
        // coroutine wraps close() and returns a bool. The pointer is a parameter and not a capture
        // because parameters are copied into the coroutine's frame, while captures stay in the
        // lambda object.
        awaitOn(context, [](SemanticIndexActor* i) -> asio::awaitable<bool> {
            co_await i->close();
            co_return true;
        }(index.get()));
        // The order is close, destroy, delete: the actor has finished with its files before the
        // folder goes.
        index.reset();
        std::filesystem::remove_all(folder);
    }

    static Library& shared()
    {
        // Built on the first call and destroyed at program exit, so calling the benchmark function
        // again does not index the 10,000 notes a second time.
        static Library library;
        return library;
    }
};

// What the scan reads of every chunk, without decoding or comparing.
double bareLoopMilliseconds(const std::filesystem::path& file, std::int64_t mmapBytes, std::int64_t& rows)
{
    sqlite3* db = nullptr;
    // Each call opens its own read-only connection, so SQLite's page cache starts empty while the
    // system's file cache stays warm from earlier calls.
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // A size of 0 turns memory mapping off, so pages are read through ordinary file reads.
    const std::string pragma = "PRAGMA mmap_size=" + std::to_string(mmapBytes);
    sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT c.rowid, c.document_id, c.embedding\nFROM semantic_chunks c\n"
                       "JOIN semantic_documents d ON d.id = c.document_id",
                       -1, &statement, nullptr);
    std::uint64_t checksum = 0;
    rows = 0;
    // Only stepping through the rows is timed; opening the file and preparing the statement are
    // left out.
    const double ms = millisecondsOf([&] {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            checksum += static_cast<std::uint64_t>(sqlite3_column_int64(statement, 0));
            checksum += sqlite3_column_bytes(statement, 1);
            // The pointer is null for a NULL or empty value, hence the test before its first byte
            // is read.
            const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(statement, 2));
            checksum += static_cast<std::uint64_t>(sqlite3_column_bytes(statement, 2)) + (blob ? blob[0] : 0);
            ++rows;
        }
    });
    // The checksum has no meaning of its own; using it keeps the compiler from dropping the reads
    // that feed it.
    benchmark::DoNotOptimize(checksum);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ms;
}

void BM_SemanticSearchBesideBareScan(benchmark::State& state)
{
    auto& library = Library::shared();
    const std::vector<std::string> queries = {"harvest orchard", "会议室 预算", "kalomi", "stendor quil", "finance receipt"};
    for (auto _ : state) {
        std::vector<double> search;
        std::vector<double> bare;
        std::int64_t rows = 0;
        for (int i = 0; i < kQueries; ++i) {
            // Alternate the two so that both see the same state of the page cache.
            bare.push_back(bareLoopMilliseconds(library.file, 0, rows));
            // The number makes each of the 40 texts different, such as "harvest orchard 0" and
            // "harvest orchard 5", so each search has its own query vector and no answer could
            // come from an earlier identical query.
            const std::string query = queries[static_cast<std::size_t>(i) % queries.size()] + " " + std::to_string(i);
            search.push_back(millisecondsOf([&] {
                auto result = awaitOn(library.context, library.index->search(query, std::nullopt, SearchSort::relevance, 100, 0));
                if (!result) std::abort();
                benchmark::DoNotOptimize(result);
            }));
        }
        std::vector<double> bareMapped;
        // Allows mapping up to 1 GiB, ample for the vectors, which at about 50,000 * 2,048 bytes
        // come to some 100 MB.
        for (int i = 0; i < kQueries; ++i) bareMapped.push_back(bareLoopMilliseconds(library.file, 1ll << 30, rows));
        state.counters["chunks"] = static_cast<double>(library.chunks);
        state.counters["rows"] = static_cast<double>(rows);
        state.counters["index_s"] = library.indexingSeconds;
        state.counters["search_p95_ms"] = p95(search);
        state.counters["bare_p95_ms"] = p95(bare);
        state.counters["bare_mmap_p95_ms"] = p95(bareMapped);
        // The store maps its file as the mapped bare loop does.
        state.counters["ratio"] = p95(search) / p95(bareMapped);
        state.counters["ratio_to_unmapped"] = p95(search) / p95(bare);
    }
}
BENCHMARK(BM_SemanticSearchBesideBareScan)->Unit(benchmark::kMillisecond)->Iterations(1);

// Indexes `notes` into a new index under `folder`, cut into calls of at most
// `perCall` records; the seconds of the upserts alone.
double upsertSeconds(asio::io_context& context, const std::filesystem::path& folder, const std::vector<SearchRecord>& notes,
                     std::size_t perCall)
{
    // Both measurements use the same folder, so the index of the previous call has to go before a
    // new one is created.
    std::filesystem::remove_all(folder);
    auto created = awaitOn(context, SemanticIndexActor::create(folder, "bench", std::make_shared<HashedProvider>(), {},
                                                               context.get_executor()));
    if (!created) std::abort();
    auto index = std::move(*created);
    const auto start = std::chrono::steady_clock::now();
    // perCall must be above zero or begin would never advance. For 20,000 notes, 500 gives 40
    // calls and notes.size() gives a single one.
    for (std::size_t begin = 0; begin < notes.size(); begin += perCall) {
        std::vector<SearchRecord> batch(notes.begin() + static_cast<std::ptrdiff_t>(begin),
                                        notes.begin() + static_cast<std::ptrdiff_t>(std::min(notes.size(), begin + perCall)));
        if (!awaitOn(context, index->upsert(std::move(batch)))) std::abort();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Two runs are comparable only if both stored every note, so a differing count ends the
    // program. This relies on each note having its own id.
    if (*awaitOn(context, index->documentCount()) != static_cast<std::int64_t>(notes.size())) std::abort();
    // Waits for close() before the folder is deleted, through the same bool-returning wrapper as
    // in ~Library.
    awaitOn(context, [](SemanticIndexActor* i) -> asio::awaitable<bool> {
        co_await i->close();
        co_return true;
    }(index.get()));
    std::filesystem::remove_all(folder);
    return seconds;
}

// A library of 20,000 short notes (three chunks each) indexed in one upsert call,
// as the index driver's rebuild after a model change does, beside the same
// notes in calls of 500. Work per call that grows with the records of the
// call times its batches shows as a ratio far above 1.
void BM_OneCallForTwentyThousandNotesBesideCallsOfFiveHundred(benchmark::State& state)
{
    constexpr int kShortNotes = 20'000;
    std::vector<SearchRecord> notes;
    notes.reserve(kShortNotes);
    for (int i = 0; i < kShortNotes; ++i) {
        SearchRecord note;
        note.id = "note-" + std::to_string(i);
        note.relativePath = "notes/" + note.id + ".md";
        note.title = note.id;
        // The id doubles as the content hash, so no two notes look like the same content.
        note.contentHash = note.id;
        note.kind = SearchRecordKind::document;
        note.modifiedAt = searchTimeFromSeconds(1'700'000'000.0 + i);
        // Each of the three headings opens a section of its own, which is where the three chunks
        // per note come from.
        for (const char* part : {"Orchard", "Harvest", "Market"})
            note.body += std::string("## ") + part + "\nA short part of note " + std::to_string(i) + ".\n\n";
        notes.push_back(std::move(note));
    }
    asio::io_context context;
    const auto folder = std::filesystem::temp_directory_path() / ("sorvane-bench-semantic-upsert-" + std::to_string(getpid()));
    for (auto _ : state) {
        const double split = upsertSeconds(context, folder, notes, 500);
        const double whole = upsertSeconds(context, folder, notes, notes.size());
        state.counters["calls_of_500_s"] = split;
        state.counters["one_call_s"] = whole;
        state.counters["ratio"] = whole / split;
    }
}
BENCHMARK(BM_OneCallForTwentyThousandNotesBesideCallsOfFiveHundred)->Unit(benchmark::kMillisecond)->Iterations(1);

// Sums 64-bit words of a buffer far larger than the caches: what one core
// can read from memory.
double memoryReadBytesPerSecond()
{
    // The shifts run from left to right: 512 << 20 is 512 MiB in bytes, and >> 3 turns that into
    // 67,108,864 words of eight bytes. Filling them with 1 writes to every page, so the passes
    // read real memory.
    std::vector<std::uint64_t> buffer(std::size_t{512} << 20 >> 3, 1);
    std::uint64_t sums[4] = {};
    double best = 0;
    for (int pass = 0; pass < 5; ++pass) {
        const double ms = millisecondsOf([&] {
            // Four separate sums let the additions overlap; with a single sum each would wait for
            // the one before, and the loop could measure the adder instead of the memory. The word
            // count is a multiple of four, so none is left over.
            for (std::size_t i = 0; i + 4 <= buffer.size(); i += 4) {
                sums[0] += buffer[i];
                sums[1] += buffer[i + 1];
                sums[2] += buffer[i + 2];
                sums[3] += buffer[i + 3];
            }
        });
        // Keeps the fastest of five passes, since interference from other work only slows a pass
        // down. A pass of 50 ms gives about 10.7 GB/s.
        best = std::max(best, static_cast<double>(buffer.size() * 8) / (ms / 1000.0));
    }
    benchmark::DoNotOptimize(sums);
    return best;
}

void BM_DecodeAndDotBesideMemoryBandwidth(benchmark::State& state)
{
    constexpr std::size_t kVectors = 50'000;
    // One contiguous block of 50,000 * 1,024 * 2 = 102,400,000 bytes, in which vector i starts at
    // byte i * 2,048.
    std::vector<std::uint8_t> blobs(kVectors * kDimension * 2);
    {
        std::mt19937 random(3);
        // With 1,024 components, a deviation of 0.03 gives vectors about 0.03 * 32 = 0.96 long, so
        // the numbers are of the size found in unit vectors.
        std::normal_distribution<float> normal(0.0f, 0.03f);
        std::vector<float> v(kDimension);
        for (std::size_t i = 0; i < kVectors; ++i) {
            for (auto& x : v) x = normal(random);
            const auto encoded = encodeFloat16(v);
            std::copy(encoded.begin(), encoded.end(), blobs.begin() + static_cast<std::ptrdiff_t>(i * kDimension * 2));
        }
    }
    const auto query = unitVectorFor("query");
    std::vector<float> buffer(kDimension);
    for (auto _ : state) {
        double best = 0;
        float total = 0;
        for (int pass = 0; pass < 5; ++pass) {
            const double ms = millisecondsOf([&] {
                for (std::size_t i = 0; i < kVectors; ++i) {
                    // Decodes into the same small buffer each time, which stays in the cache, so
                    // the encoded blobs are the only data streamed from memory.
                    decodeFloat16(std::span<const std::uint8_t>(blobs.data() + i * kDimension * 2, kDimension * 2), buffer.data());
                    total += detail::dotProduct(query.data(), buffer.data(), kDimension);
                }
            });
            // Counts the encoded bytes read, not the floats produced, so that the rate can be set
            // against the plain memory rate.
            best = std::max(best, static_cast<double>(blobs.size()) / (ms / 1000.0));
        }
        // total is used nowhere else; without this the compiler could remove the decoding and the
        // dot products.
        benchmark::DoNotOptimize(total);
        const double memory = memoryReadBytesPerSecond();
        state.counters["decode_dot_GBps"] = best / 1e9;
        state.counters["memory_GBps"] = memory / 1e9;
        // Near 1 the memory is the limit and faster arithmetic would gain little; well below 1 the
        // decoding and the dot product are.
        state.counters["ratio"] = best / memory;
    }
}
BENCHMARK(BM_DecodeAndDotBesideMemoryBandwidth)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
