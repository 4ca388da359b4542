// A discovery pass over a generated library of 2,000 notes of 4 KiB (front
// matter, wiki and Markdown links, code), beside a loop that only reads and
// parses the same files, and a second pass over the unchanged library.
#include "workspace/library/LibraryScanner.h"
#include "workspace/library/discovery/LibraryDiscovery.h"

#include "platform/files/FileReading.h"
#include "render/MarkdownParser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace sorvane::workspace;

constexpr int kNotes = 2000;
constexpr std::size_t kNoteBytes = 4096;

// Gives the same text for the same n, cut to exactly kNoteBytes, so runs over the library can be
// compared.
std::string noteText(int n)
{
    std::string text = "---\ntitle: Note " + std::to_string(n) + "\ntags: [garden, \"#topic" + std::to_string(n % 17) +
                       "\"]\nstatus: " + (n % 3 == 0 ? "done" : "reading") + "\nsource: https://example.org/" +
                       std::to_string(n) + "\n---\n# Note " + std::to_string(n) + "\n\n";
    int line = 0;
    while (text.size() < kNoteBytes) {
        const int other = (n * 31 + line * 7) % kNotes;
        text += "Paragraph " + std::to_string(line) + " about planting seeds and watering, see [[Note " +
                std::to_string(other) + "]] and [the list](../Area " + std::to_string(other % 10) + "/Note " +
                std::to_string(other) + ".md) with `code [[not a link]]` and 中文笔记内容。\n\n";
        if (line % 5 == 4) text += "```\nfenced [[hidden]]\n```\n\n";
        ++line;
    }
    // The cut goes by bytes, so a note may end inside a link, a fence or a Chinese character.
    text.resize(kNoteBytes);
    return text;
}

class GeneratedNotes {
public:
    GeneratedNotes()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "sorvane-bench-notes-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        root_ = pattern;
        for (int n = 0; n < kNotes; ++n) {
            const auto folder = root_ / ("Area " + std::to_string(n % 10));
            std::filesystem::create_directories(folder);
            // The temporary stream closes at the end of the statement, so each note is complete
            // before the scan below.
            std::ofstream(folder / ("Note " + std::to_string(n) + ".md")) << noteText(n);
        }
        snapshot_ = LibraryScanner::scan(root_).value();
        // Flattens the snapshot's tree into the list that readAndParseAll walks, so the plain loop
        // takes its files from the same scan as discovery.
        libraryFiles(snapshot_.children, files_);
    }
    ~GeneratedNotes()
    {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    const LibrarySnapshot& snapshot() const { return snapshot_; }
    const std::vector<LibraryFile>& files() const { return files_; }

private:
    std::filesystem::path root_;
    LibrarySnapshot snapshot_;
    std::vector<LibraryFile> files_;
};

// Made once and shared by the benchmarks, which all work on the same unchanged files.
const GeneratedNotes& notes()
{
    static const GeneratedNotes generated;
    return generated;
}

void readAndParseAll()
{
    for (const LibraryFile& file : notes().files()) {
        auto bytes = sorvane::platform::readWholeFile(file.url);
        // Stops the program, since a loop over fewer files would look faster than it is.
        if (!bytes) std::abort();
        benchmark::DoNotOptimize(sorvane::render::parseMarkdown(bytes.value()));
    }
}

// Times one call in seconds, including the freeing of whatever run drops before it returns.
double seconds(auto run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FirstPass(benchmark::State& state)
{
    // The empty second argument offers no earlier notes, so each iteration is a first pass.
    for (auto _ : state) benchmark::DoNotOptimize(LibraryDiscovery::discover(notes().snapshot(), {}));
}
BENCHMARK(BM_FirstPass)->Unit(benchmark::kMillisecond);

void BM_ReadAndParse(benchmark::State& state)
{
    for (auto _ : state) readAndParseAll();
}
BENCHMARK(BM_ReadAndParse)->Unit(benchmark::kMillisecond);

// Both in turn within every iteration, so load on the machine falls on both.
void BM_PassOverReadAndParse(benchmark::State& state)
{
    double pass = 0;
    double loop = 0;
    for (auto _ : state) {
        pass += seconds([] { benchmark::DoNotOptimize(LibraryDiscovery::discover(notes().snapshot(), {})); });
        loop += seconds(readAndParseAll);
    }
    // Divides the totals: 3 seconds of passes against 2 of reading and parsing give 1.5.
    state.counters["ratio"] = pass / loop;
}
BENCHMARK(BM_PassOverReadAndParse)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UnchangedPass(benchmark::State& state)
{
    double first = 0;
    double second = 0;
    for (auto _ : state) {
        // Both results are freed after their pass's clock stops.
        LibraryDiscovery earlier;
        LibraryDiscovery later;
        first += seconds([&] { earlier = LibraryDiscovery::discover(notes().snapshot(), {}); });
        // The earlier notes are the only change in the arguments from the first pass, so the gap
        // between the two times shows what they save.
        second += seconds([&] { later = LibraryDiscovery::discover(notes().snapshot(), earlier.notes); });
        benchmark::DoNotOptimize(later);
    }
    // A second pass of 0.2 seconds after a first of 2 gives 10.
    state.counters["percentOfFirst"] = 100.0 * second / first;
}
BENCHMARK(BM_UnchangedPass)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
