// The workspace's indexing driver over 10,000 generated notes written to a
// folder: the time from choosing the folder until the search is ready,
// beside scanning the folder and reconciling the same records into a fresh
// index directly; and the p95 of runSearch() until its rows are published,
// beside the same queries sent straight to the index.
#include "../workspace_search/NoteCorpus.h"

#include "platform/concurrency/ManualMainLoop.h"
#include "platform/crypto/Sha256.h"
#include "platform/defaults/UserDefaults.h"
#include "workspace/library/FolderAccess.h"
#include "workspace/library/InMemoryCredentialStore.h"
#include "workspace/library/LibraryScanner.h"
#include "workspace/state/WorkspaceState.h"

#include <asio/executor_work_guard.hpp>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace sorvane;
using namespace sorvane::workspace;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Two benchmarks share one generated note folder and time the workspace's driver against the same
// work sent straight to the search index. OpenedState builds a workspace on a main loop that runs
// only while something waits on it, and its constructor returns once search is ready, so
// constructing it is the step the first benchmark times. The second keeps one such state open and
// alternates runSearch(), observed through changes of searchHits, with direct queries to the index
// that state opened. The environment must name the data folder before a state is created.
constexpr int kNotes = 10000;
constexpr int kRuns = 40;

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// Sorts its own copy and picks the nearest rank without interpolating: for 40 values and p = 0.95,
// 0.95 * 39 + 0.5 = 37.55 gives index 37, the 38th smallest, so the two slowest runs lie above it.
// The list must not be empty, because size() - 1 would wrap around.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// A private home with the generated notes written as files.
struct Corpus {
    fs::path home;
    fs::path library;

    Corpus()
    {
        std::string pattern = (fs::temp_directory_path() / "sorvane-bench-index-XXXXXX").string();
        // mkdtemp replaces the X's in place, so afterwards pattern holds the path of the folder it
        // made.
        if (!::mkdtemp(pattern.data())) std::abort();
        home = pattern;
        library = home / "library";
        for (const auto& note : bench::generateNotes(kNotes)) {
            const auto file = library / note.relativePath;
            fs::create_directories(file.parent_path());
            // The temporary stream closes at the end of the statement, so each note is written out
            // before the next one starts.
            std::ofstream(file) << note.title << "\n\n" << note.body;
        }
    }
    ~Corpus()
    {
        // With an error code remove_all reports a failed removal without throwing, which matters
        // inside a destructor.
        std::error_code error;
        fs::remove_all(home, error);
    }

    // Each run gets its own data folder, so every index starts empty.
    void useDataFolder(const std::string& name) const
    {
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / name).c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    }
};

Corpus& corpus()
{
    // Built on the first call and shared by both benchmarks; the folder is removed at program
    // exit. Callers fetch it before they start a clock, so writing the notes is not timed.
    static Corpus instance;
    return instance;
}

struct OpenedState {
    // Declared before state, so the loop is constructed first and destroyed last.
    concurrency::ManualMainLoop main;
    std::shared_ptr<WorkspaceState> state;

    explicit OpenedState(const fs::path& library)
    {
        state = WorkspaceState::create(main, SettingsStore(platform::makeInMemoryDefaults()),
                                       std::make_shared<FolderAccess>([] { return false; }),
                                       WorkspaceLibrary::Configuration::standard({}),
                                       std::make_shared<InMemoryCredentialStore>(), {}, library.parent_path() / "models",
                                       {}, nullptr);
        // What choosing the folder sets off: the scan, the library made
        // current, the index opened and the whole library reconciled.
        state->library->openFolder(library);
        // The scan's result arrives while the loop runs; the steps below need the tree in place.
        wait([&] { return state->libraryTree.get() != nullptr; });
        state->libraryIdentity->set(library);
        state->usingSample.set(false);
        // rootPath() is dereferenced without a check, so the identity has to be set before this
        // call.
        state->openSearchIndex(*state->libraryIdentity->rootPath());
        wait([&] {
            // An existing index is not enough: the activation and drain tasks must also have ended
            // and the search state must be Ready, or the measured time would stop before the notes
            // are searchable.
            return state->searchIndex && !state->searchActivationTask.isRunning() && !state->indexDrainTask.isRunning() &&
                   std::holds_alternative<WorkspaceSearchState::Ready>(state->searchState.get().value);
        });
    }
    ~OpenedState()
    {
        // The order matters: the indexes are torn down first, the loop then runs until no task is
        // left, and only then is the state released. The last pass runs whatever the release
        // itself posted.
        state->tearDownIndexes();
        wait([&] { return !state->hasRunningTask(); });
        state.reset();
        main.runUntilIdle();
    }

    void wait(const std::function<bool()>& done)
    {
        // Runs the loop until done() holds. A wait of ten minutes aborts the program, so a stalled
        // state never yields a figure.
        if (!main.runUntil(done, std::chrono::minutes(10))) std::abort();
    }
};

// Scanning and the same records reconciled straight into a fresh index.
double directMilliseconds(const fs::path& library, const fs::path& dataFolder)
{
    // The clock covers the scan, reading and hashing every file, opening the index and the
    // reconcile, so the baseline includes the file work as well.
    const auto started = Clock::now();
    const auto snapshot = LibraryScanner::scan(library);
    if (!snapshot) std::abort();
    std::vector<LibraryFile> files;
    libraryFiles(snapshot->children, files);
    std::vector<SearchRecord> records;
    records.reserve(files.size());
    for (const auto& file : files) {
        std::ifstream in(file.url, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        SearchRecord record;
        record.id = file.id;
        record.relativePath = file.id;
        record.title = file.name;
        record.body = bytes.str();
        // The hash is taken over the same bytes that are stored as the body.
        record.contentHash = platform::sha256Hex(record.body);
        record.modifiedAt = SearchTime(std::chrono::duration_cast<std::chrono::duration<double>>(file.modified.time_since_epoch()));
        records.push_back(std::move(record));
    }
    asio::io_context context;
    auto opened = SearchIndexActor::open(dataFolder, snapshot->root.string(), {}, context.get_executor());
    if (!opened) std::abort();
    auto index = std::move(*opened);
    auto reconciled = bench::awaitOn(context, index->reconcile(std::move(records)));
    if (!reconciled) std::abort();
    return milliseconds(Clock::now() - started);
}

void BM_FolderChosenToSearchReady(benchmark::State& benchState)
{
    auto& notes = corpus();
    int run = 0;
    for (auto _ : benchState) {
        notes.useDataFolder("data-driver-" + std::to_string(run));
        const auto started = Clock::now();
        // The time is read as soon as the constructor returns. The state lives until the end of
        // the iteration, so its teardown falls outside both printed figures, though inside the
        // benchmark's own time.
        OpenedState opened(notes.library);
        const double driver = milliseconds(Clock::now() - started);
        const double direct = directMilliseconds(notes.library, notes.home / ("data-direct-" + std::to_string(run)));
        ++run;
        std::printf("folder chosen to ready: %.0f ms; scan + reconcile directly: %.0f ms; ratio %.2fx (goal within 1.3x)\n",
                    driver, direct, driver / direct);
        std::fflush(stdout);
        benchState.counters["driver_ms"] = driver;
        benchState.counters["direct_ms"] = direct;
        // A driver time of 1300 ms against 1000 ms directly gives 1.30, the edge of the printed
        // goal.
        benchState.counters["ratio"] = driver / direct;
    }
}

struct QueryCase {
    const char* name;
    std::string query;
    bool filtered;
};

void BM_RunSearchToRows(benchmark::State& benchState)
{
    auto& notes = corpus();
    notes.useDataFolder("data-query");
    OpenedState opened(notes.library);
    auto& state = *opened.state;
    const std::vector<QueryCase> cases = {
        {"single word", "harvest", false},
        {"two words", "harvest orchard", false},
        {"prefix", "orch", false},
        {"Han text", "预算报告", false},
        {"filtered", "harvest", true},
    };
    // The index answers from its own strand; the context waits for that.
    asio::io_context context;
    // Without the guard the context could run out of work and return while the answer is still
    // being prepared on the index's strand.
    auto keepRunning = asio::make_work_guard(context);
    std::size_t rowWrites = 0;
    // Each change of searchHits counts as one publication. The same query runs kRuns times in a
    // row, so the wait below depends on a signal for repeated results too.
    auto counting = state.searchHits.changed().connect([&] { ++rowWrites; });
    for (auto _ : benchState) {
        std::printf("%-12s %7s %12s %12s %8s\n", "query", "rows", "runSearch p95", "direct p95", "ratio");
        for (const auto& c : cases) {
            std::optional<SearchFilter> filter;
            if (c.filtered) {
                // The driver takes its scope from the stored folder, the route and the media kind,
                // while the direct query takes an explicit filter. The two must describe the same
                // scope for the ratio to mean anything: the setting holds the absolute path, the
                // filter the path relative to the library.
                state.settings.defaults()->setString("Workspace.stars.destination",
                                                     (notes.library / "notes/folder-5").string());
                state.route.set(WorkspaceRoute::stars);
                state.media.set(WorkspaceMedia::document);
                filter = SearchFilter{std::set<SearchRecordKind>{SearchRecordKind::document}, std::string("notes/folder-5"),
                                      std::nullopt, std::nullopt};
            } else {
                // Undoes the route and media that a filtered case leaves set, so the order of the
                // cases does not matter.
                state.route.set(WorkspaceRoute::search);
                state.media.set(WorkspaceMedia::all);
            }
            state.query.set(c.query);
            std::vector<double> driver;
            std::vector<double> direct;
            for (int i = 0; i < kRuns; ++i) {
                // Read before runSearch(), so rows published during the call itself are counted
                // too.
                const auto previous = rowWrites;
                const auto started = Clock::now();
                state.runSearch();
                opened.wait([&] { return rowWrites != previous; });
                driver.push_back(milliseconds(Clock::now() - started));
                // The counts that follow are not part of the rows' time.
                opened.wait([&] { return !state.kindCountTask.isRunning(); });

                // Sent only after the driver's rows and counts are done, so the two measurements
                // do not overlap.
                const auto sent = Clock::now();
                auto response = bench::awaitOn(context, state.searchIndex->search(c.query, filter, SearchSort::relevance, 100, 0));
                direct.push_back(milliseconds(Clock::now() - sent));
                benchmark::DoNotOptimize(response);
            }
            const double p95 = percentile(driver, 0.95), directP95 = percentile(direct, 0.95);
            std::printf("%-12s %7zu %12.2f %12.2f %7.2fx\n", c.name, state.searchHits.get().size(), p95, directP95,
                        p95 / directP95);
            std::fflush(stdout);
            benchState.counters[std::string(c.name) + " ratio"] = p95 / directP95;
        }
        std::printf("goal: runSearch p95 within 1.5x of the direct query\n");
    }
    // Disconnected before rowWrites goes out of scope, since opened is destroyed after it and its
    // teardown still runs the loop.
    counting.disconnect();
}

}  // namespace

BENCHMARK(BM_FolderChosenToSearchReady)->Iterations(1)->Unit(benchmark::kMillisecond);
// One iteration is enough here because the body repeats every query kRuns times itself.
BENCHMARK(BM_RunSearchToRows)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
