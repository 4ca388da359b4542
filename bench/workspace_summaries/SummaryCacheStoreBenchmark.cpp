// Storing one summary into a library whose cache already holds 10,000: every
// store rewrites the library's whole file (sorted, encoded, written to a
// temporary file, synced and renamed into place).

#include "platform/files/AtomicFile.h"
#include "workspace/summaries/SummaryCacheStore.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace sorvane::workspace;

namespace {

// Times a single store into a cache file that is already full. The file is planted by hand where
// SummaryCacheStore looks for it, one untimed store makes the store read it, and each timed
// iteration then stores a changed text under a path that was planted.
constexpr int kSummaries = 10'000;
const std::string kLibrary = "/home/user/Notes";

DocumentSummary sampleSummary(int i)
{
    // The same i gives the same path, which lets later stores hit planted entries: 205 becomes
    // "folder-5/note-205.md".
    std::string path = "folder-" + std::to_string(i % 100) + "/note-" + std::to_string(i) + ".md";
    return {kLibrary, path, "这篇笔记记录了项目计划的目标、时间安排与分工，并列出下一步需要确认的问题。",
            SummaryOrigin::remoteAPI, std::string(64, 'a'), std::string(64, 'b'), {789000000.25 + i}, false};
}

void BM_StoreIntoTenThousand(benchmark::State& state)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "sorvane-summary-bench-XXXXXX").string();
    std::filesystem::path directory = ::mkdtemp(pattern.data());

    nlohmann::json entries = nlohmann::json::array();
    for (int i = 0; i < kSummaries; ++i) entries.push_back(toJson(sampleSummary(i)));
    nlohmann::json file{{"version", 1}, {"libraryID", kLibrary}, {"entries", entries}};
    std::filesystem::path target = SummaryCacheStore::fileURL(directory, kLibrary);
    sorvane::platform::writeFileAtomically(target, file.dump());

    asio::io_context context;
    SummaryCacheStore store(directory, context.get_executor());
    auto runStore = [&](DocumentSummary summary) {
        asio::co_spawn(context, store.store(std::move(summary)), asio::detached);
        // A context whose run() has returned stays stopped, and without restart() the next run()
        // would return at once with the store not done.
        context.restart();
        context.run();
    };
    runStore(sampleSummary(0));  // the first use reads the file
    // A rejected file would leave the store without the 10,000 entries, and the timing would
    // describe a much smaller file.
    if (std::filesystem::exists(target.string() + ".rejected-1")) state.SkipWithError("the planted file was rejected");

    int next = 0;
    for (auto _ : state) {
        DocumentSummary summary = sampleSummary(next++ % kSummaries);
        // next has already advanced, so the first pass appends "1" to sample 0 and the pass after
        // a full round appends "10001": the text differs each time.
        summary.text += std::to_string(next);
        runStore(std::move(summary));
    }
    // The size has to be read before the folder is removed.
    state.counters["fileBytes"] = static_cast<double>(std::filesystem::file_size(target));
    std::filesystem::remove_all(directory);
}

}  // namespace

BENCHMARK(BM_StoreIntoTenThousand)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
