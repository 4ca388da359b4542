// Scans a generated library of 20,000 files and diffs two snapshots of that
// size, the largest library the workspace scans.
#include "workspace/library/LibraryScanner.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace sorvane::workspace;

// Equals 20 x 10 x 100, the notes alone. BM_ScanWarm expects this as totalCount, so the
// .summary.txt and .csv files written beside them must not be counted by the scan.
constexpr int kFiles = 20000;

// 20 top folders x 10 subfolders x 100 files, with side files and some
// files of unknown kinds mixed in, as a real notes folder has.
class GeneratedLibrary {
public:
    GeneratedLibrary()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "sorvane-bench-library-XXXXXX").string();
        // mkdtemp fills in the X's within the string itself, so pattern holds the real path
        // afterwards. Without a folder there is nothing to measure.
        if (!::mkdtemp(pattern.data())) std::abort();
        root_ = pattern;
        int written = 0;
        for (int top = 0; top < 20; ++top) {
            for (int sub = 0; sub < 10; ++sub) {
                const auto folder = root_ / ("Area " + std::to_string(top)) / ("Topic " + std::to_string(sub));
                std::filesystem::create_directories(folder);
                for (int i = 0; i < 100; ++i, ++written) {
                    // Per folder this gives 10 pictures (0, 10, ... 90), 4 videos (1, 26, 51, 76)
                    // and 86 Markdown files.
                    const char* extension = i % 10 == 0 ? ".png" : (i % 25 == 1 ? ".mp4" : ".md");
                    std::ofstream(folder / ("Note " + std::to_string(i) + extension)) << "# Note " << written << "\n";
                    if (i % 7 == 0) std::ofstream(folder / ("Note " + std::to_string(i) + ".summary.txt")) << "x";
                    if (i % 20 == 0) std::ofstream(folder / ("data " + std::to_string(i) + ".csv")) << "1,2";
                }
            }
        }
    }
    ~GeneratedLibrary()
    {
        // The error_code form reports a failed removal without throwing, which a destructor must
        // not do.
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

const GeneratedLibrary& library()
{
    // Built on the first call, shared by both benchmarks and removed at exit, so the 20,000 files
    // are written once.
    static const GeneratedLibrary generated;
    return generated;
}

void BM_ScanWarm(benchmark::State& state)
{
    const auto& root = library().root();
    LibraryScanner::scan(root);  // warms the kernel's caches
    for (auto _ : state) {
        auto snapshot = LibraryScanner::scan(root);
        if (!snapshot || snapshot->totalCount != kFiles) state.SkipWithError("unexpected snapshot");
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_ScanWarm)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_Diff(benchmark::State& state)
{
    const auto before = LibraryScanner::scan(library().root()).value();
    // The second snapshot moves 100 files, edits 100 and replaces 100.
    LibraryFileMap after = before.filesByID;
    int n = 0;
    // Runs over the first 300 entries. A changed id needs a new key, so those entries are erased
    // and put back, and erase returns the iterator to go on from.
    for (auto it = after.begin(); it != after.end() && n < 300; ++n) {
        if (n < 100) {
            auto file = it->second;
            it = after.erase(it);
            file.id = "Moved/" + file.id;
            after.emplace(file.id, file);
        } else if (n < 200) {
            it->second.byteCount += 1;
            ++it;
        } else {
            auto file = it->second;
            it = after.erase(it);
            file.id = "New/" + file.id;
            // Path and fileID both change here, while a moved file above keeps its fileID.
            file.fileID += 1;
            after.emplace(file.id, file);
        }
    }
    // Both maps are ready before the loop, so only the comparison is timed.
    for (auto _ : state) {
        auto events = LibraryScanner::diff(before.filesByID, after);
        benchmark::DoNotOptimize(events);
    }
}
BENCHMARK(BM_Diff)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
