// Query latency of SearchIndexActor::search over 10,000 generated notes, per
// kind of query, against `rg -l` scanning the same notes as files.

#include "NoteCorpus.h"

#include "workspace/search/SearchIndexActor.h"
#include "workspace/search/SearchQueryTerms.h"
#include "workspace/search/SearchScorer.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace sorvane::workspace;
using sorvane::workspace::bench::generateChineseNotes;
using sorvane::workspace::bench::generateNotes;

namespace {

// Sets how many notes Fixture both writes to disk and indexes, so the scan and the index answer
// over the same 10,000 texts.
constexpr int kNotes = 10000;
// With 200 samples, percentile(times, 0.95) picks sorted index 189 (0.95 * 199 + 0.5 = 189.55, cut
// to 189), which leaves ten slower runs above the printed p95.
constexpr int kRuns = 200;

// The scan pattern is kept apart from the query because rg -F looks for one literal string:
// "harvest orchard" would match only the two words side by side, so that case scans for "orchard"
// alone.
struct QueryCase {
    const char* name;
    std::string query;
    std::optional<SearchFilter> filter;
    std::string scanPattern;
};

// Holds the same notes twice, as plain files for rg and as an index for the actor. The index is
// built on the context's executor, so context is declared before index and is destroyed after it.
struct Fixture {
    std::filesystem::path folder;
    asio::io_context context;
    std::unique_ptr<SearchIndexActor> index;

    Fixture()
    {
        // The process id keeps two runs at the same time in separate folders; remove_all clears
        // what an earlier process with the same id may have left.
        folder = std::filesystem::temp_directory_path() / ("sorvane-bench-query-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        const auto notes = generateNotes(kNotes);
        for (const auto& note : notes) {
            // Files go under "files" and the index under its sibling "index", so that rg, which is
            // given "files", does not read the database as well.
            const auto file = folder / "files" / note.relativePath;
            std::filesystem::create_directories(file.parent_path());
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before any scan can read it.
            std::ofstream(file) << note.title << "\n\n" << note.body;
        }
        auto opened = SearchIndexActor::open(folder / "index", "bench-library", {}, context.get_executor());
        if (!opened) std::abort();
        index = std::move(*opened);
        await(index->upsert(notes));
    }

    ~Fixture()
    {
        // The actor must be gone before its files are deleted underneath it.
        index.reset();
        std::filesystem::remove_all(folder);
    }

    // Runs the fixture's own context until the operation has its result, so callers can use the
    // actor's coroutines like plain blocking calls.
    template <class T>
    T await(asio::awaitable<T> operation)
    {
        return sorvane::workspace::bench::awaitOn(context, std::move(operation));
    }
};

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

double scanMilliseconds(const std::filesystem::path& files, const std::string& pattern)
{
    // Both arguments stand in single quotes for the shell, so neither the pattern nor the path may
    // contain one. The output is thrown away, so printing to a terminal does not count towards the
    // time.
    const std::string command = "rg -l -F '" + pattern + "' '" + files.string() + "' > /dev/null";
    std::vector<double> times;
    // The median of five runs is index 2 after sorting, so a first run that finds the files
    // uncached does not set the figure. Each time includes starting the shell and rg.
    for (int i = 0; i < 5; ++i) {
        const auto started = std::chrono::steady_clock::now();
        // std::system gives -1 when no child process could be made. An exit status such as the one
        // rg uses for "no match" is a different value, so such a run is still timed.
        if (std::system(command.c_str()) == -1) return -1;
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
    return percentile(times, 0.5);
}

// Times each short Han query `rounds` times, printing and counting its p95.
template <typename Index>
void timeShortHanQueries(benchmark::State& state, asio::io_context& context, Index& index, int rounds)
{
    std::printf("%-8s %6s %9s %9s\n", "query", "hits", "p50 ms", "p95 ms");
    // The three queries cover one character alone, a word of two characters, and a one-character
    // term together with a two-character one. Each literal becomes a std::string so that the
    // counter name can be built from it below.
    for (const std::string query : {"学", "大学", "学 数据"}) {
        std::vector<double> times;
        std::size_t hits = 0;
        for (int i = 0; i < rounds; ++i) {
            const auto started = std::chrono::steady_clock::now();
            auto response = sorvane::workspace::bench::awaitOn(
                context, index.search(query, std::nullopt, SearchSort::relevance, 100, 0));
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
            // This is the size of the returned page, which the search call limits to 100, and not
            // the number of all matches as in BM_QueryTable.
            if (response) hits = response->hits.size();
        }
        // What p95 means depends on rounds: with 5 it is the slowest run, with 20 it is index 18
        // (0.95 * 19 + 0.5 = 18.55), the second slowest.
        const double p95 = percentile(times, 0.95);
        std::printf("%-8s %6zu %9.1f %9.1f\n", query.c_str(), hits, percentile(times, 0.5), p95);
        state.counters[query + " p95_ms"] = p95;
    }
}

void BM_QueryTable(benchmark::State& state)
{
    // Built outside the state loop, so generating, writing and indexing the notes stay out of the
    // benchmark's own time.
    Fixture fixture;
    const std::vector<QueryCase> cases = {
        {"single word", "harvest", std::nullopt, "harvest"},
        {"two words", "harvest orchard", std::nullopt, "orchard"},
        {"prefix", "orch", std::nullopt, "orch"},
        {"Han text", "预算报告", std::nullopt, "预算报告"},
        {"filtered", "harvest",
         SearchFilter{std::set<SearchRecordKind>{SearchRecordKind::document}, std::string("notes/folder-5"), std::nullopt,
                      std::nullopt},
         "harvest"},
    };
    for (auto _ : state) {
        std::printf("%-12s %9s %9s %9s %10s %8s\n", "query", "hits", "p50 ms", "p95 ms", "rg -l ms", "rg/p95");
        // Limits the table to one row. The value must equal a case name exactly, such as "Han
        // text"; when it is unset every case runs, and a name that matches none leaves just the
        // header and the goal line.
        const char* only = std::getenv("SORVANE_BENCH_QUERY");
        for (const auto& c : cases) {
            // Wrapping one side in std::string compares the characters; two const char pointers
            // would compare addresses.
            if (only && c.name != std::string(only)) continue;
            std::vector<double> times;
            std::int64_t total = 0;
            for (int i = 0; i < kRuns; ++i) {
                const auto started = std::chrono::steady_clock::now();
                auto response = fixture.await(fixture.index->search(c.query, c.filter, SearchSort::relevance, 20, 0));
                times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
                if (response) total = response->totalMatched;
            }
            const double p50 = percentile(times, 0.5), p95 = percentile(times, 0.95);
            // Runs after the timed searches of this case and covers the whole "files" folder. The
            // filtered case therefore scans every note too, since the filter is applied by the
            // index alone.
            const double scan = scanMilliseconds(fixture.folder / "files", c.scanPattern);
            // The last column divides the median scan by the search p95: a scan of 600 ms beside a
            // p95 of 10 ms prints 60.0x.
            std::printf("%-12s %9lld %9.2f %9.2f %10.2f %7.1fx\n", c.name, static_cast<long long>(total), p50, p95, scan,
                        scan / p95);
            state.counters[std::string(c.name) + " p95_ms"] = p95;
        }
        std::printf("goal: p95 under 10 ms and at least 50x faster than the scan\n");
    }
}

// Short Han queries over a library of 4,000 Chinese notes of 4 KiB, of
// which 40 long ones (600 KiB each, 学 in one word of eight) hold 学, so
// that a page of the search view (100 hits) scores every long note.
void BM_ShortHanOverLongNotes(benchmark::State& state)
{
    const auto folder = std::filesystem::temp_directory_path() / ("sorvane-bench-han-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    asio::io_context context;
    auto opened = SearchIndexActor::open(folder / "index", "bench-library", {}, context.get_executor());
    if (!opened) std::abort();
    auto index = std::move(*opened);
    auto notes = generateChineseNotes(3960, 4096, false, "notes");
    auto longNotes = generateChineseNotes(40, 600 * 1024, true, "books");
    // Move iterators hand over the strings instead of copying them; the long notes alone come to
    // 40 * 600 KiB, about 23 MiB.
    notes.insert(notes.end(), std::make_move_iterator(longNotes.begin()), std::make_move_iterator(longNotes.end()));
    // Timings over a library that was only partly written would say nothing, so a failed upsert
    // ends the program.
    if (!sorvane::workspace::bench::awaitOn(context, index->upsert(std::move(notes)))) std::abort();
    for (auto _ : state) timeShortHanQueries(state, context, *index, 5);
    // Drops the actor while its folder and the context still exist, the same order as in ~Fixture.
    index.reset();
    std::filesystem::remove_all(folder);
}

// Short Han queries over a library of 2,000 Chinese notes of 4 KiB and 2,000
// videos with 200 caption segments each, none of them holding 学: the scan
// for the short term reads every row, and its segments in particular.
void BM_ShortHanOverCaptionedVideos(benchmark::State& state)
{
    const auto folder = std::filesystem::temp_directory_path() / ("sorvane-bench-video-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    asio::io_context context;
    auto opened = SearchIndexActor::open(folder / "index", "bench-library", {}, context.get_executor());
    if (!opened) std::abort();
    auto index = std::move(*opened);
    auto records = generateChineseNotes(2000, 4096, false, "notes");
    auto videos = generateChineseNotes(2000, 1024, false, "videos");
    for (auto& video : videos) {
        // Cuts three characters, the length of ".md", and appends ".mp4": "a/b.md" would become
        // "a/b.mp4". The chained assignment keeps id and relativePath equal.
        video.relativePath = video.id = video.id.substr(0, video.id.size() - 3) + ".mp4";
        video.kind = SearchRecordKind::video;
        // Borrows the note generator for caption text: of each of the 200 generated notes just the
        // body is used. Over 2,000 videos this makes 400,000 segments for the scan to read.
        const auto captions = generateChineseNotes(200, 40, false, "captions");
        std::vector<SearchRecordSegment> segments;
        // Segments start 2.5 apart, from 0 for the first to 497.5 for the last.
        for (std::size_t i = 0; i < captions.size(); ++i)
            segments.push_back({captions[i].body, static_cast<double>(i) * 2.5});
        video.segments = std::move(segments);
    }
    records.insert(records.end(), std::make_move_iterator(videos.begin()), std::make_move_iterator(videos.end()));
    if (!sorvane::workspace::bench::awaitOn(context, index->upsert(std::move(records)))) std::abort();
    for (auto _ : state) {
        timeShortHanQueries(state, context, *index, 20);
        std::printf("goal: p95 under 200 ms\n");
    }
    index.reset();
    std::filesystem::remove_all(folder);
}

// The scorer's term hits for 学 in one long note and in one eight times as
// long, which a scorer linear in the text's length takes about eight times
// as long over.
void BM_ShortHanHitsScaling(benchmark::State& state)
{
    const SearchTextTokenizer tokenizer;
    const auto terms = *queryTerms("学", tokenizer, SearchIndexConfiguration::defaultConfiguration());
    // The body is copied into its own string, because the vector that generateChineseNotes returns
    // is gone at the end of the statement.
    const auto shortNote = generateChineseNotes(1, 150 * 1024, true, "books").front().body;
    const auto longNote = generateChineseNotes(1, 1200 * 1024, true, "books").front().body;
    // Gives the median of five scorings of one text. Terms and tokenizer are shared by both
    // lengths, so the text is the only thing that differs.
    const auto milliseconds = [&](const std::string& text) {
        std::vector<double> times;
        for (int i = 0; i < 5; ++i) {
            const auto started = std::chrono::steady_clock::now();
            // The hits are not used otherwise; DoNotOptimize stops the compiler from dropping the
            // call being timed.
            benchmark::DoNotOptimize(termHits(text, terms, tokenizer, true));
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        }
        return percentile(times, 0.5);
    };
    for (auto _ : state) {
        const double shortTime = milliseconds(shortNote), longTime = milliseconds(longNote);
        state.counters["short_ms"] = shortTime;
        state.counters["long_ms"] = longTime;
        // The lengths differ by 1200 / 150 = 8, so linear work gives about 8 and quadratic work
        // about 64. The goal of 10 leaves some room for noise above the linear figure.
        state.counters["ratio"] = longTime / shortTime;
        std::printf("150 KiB %.1f ms, 1200 KiB %.1f ms, ratio %.1f (goal: at most 10)\n", shortTime, longTime,
                    longTime / shortTime);
    }
}

}  // namespace

// The benchmarks in this list repeat their queries themselves and take their own percentiles. One
// fixed iteration keeps the library from calling the function again to find an iteration count,
// which would build the whole fixture anew each time.
BENCHMARK(BM_QueryTable)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortHanOverLongNotes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortHanOverCaptionedVideos)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortHanHitsScaling)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
