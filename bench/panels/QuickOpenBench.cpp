// Quick open over a 20,000-file project: each keystroke's refresh, from the
// typed text to rows with the visible ones highlighted, beside a plain
// substring filter of the same paths.
#include "panels/core/FileSearchMatcher.h"
#include "panels/core/FileSearchResults.h"
#include "panels/core/ProjectFileIndex.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace sorvane::panels;

// Times two ways of answering a file search as it is typed, one keystroke at a time, against a
// single generated project. Both benchmarks split the query into its growing prefixes, time the
// work for each prefix separately and collect the samples across all iterations. The samples then
// go to one helper, which sorts them and publishes the 95th percentile and the maximum as
// counters. The library's own time column therefore covers a whole typed query, while the counters
// describe single keystrokes.
constexpr std::size_t kVisibleRows = 8;

// Built once, on the first call, then shared by reference. Both benchmarks call it before their
// timed loops, so building stays out of the samples.
const ProjectFileIndex::Snapshot& project()
{
    static const ProjectFileIndex::Snapshot snapshot = [] {
        ProjectFileIndex::Snapshot s{"/home/user/project", {}, false};
        const char* folders[] = {"docs", "notes", "guides", "api", "reference", "drafts", "archive", "meetings"};
        const char* words[] = {"readme", "install", "overview", "changelog", "design", "roadmap", "meeting",
                               "API", "Release", "notes", "Setup", "guide", "index", "faq", "plan", "summary"};
        // A fixed seed, with plain modulo instead of a library distribution, gives the same paths
        // on every run, so results stay comparable.
        std::mt19937 random(42);
        for (std::size_t i = 0; i < 20000; ++i) {
            std::string path;
            const std::size_t depth = 1 + random() % 4;
            for (std::size_t d = 0; d < depth; ++d) {
                path += folders[random() % 8];
                path += std::to_string(random() % 20) + "/";
            }
            path += words[random() % 16];
            path += random() % 2 ? "-" : "_";
            path += words[random() % 16];
            // The running number keeps every path distinct even when folders and words repeat.
            path += std::to_string(i) + ".md";
            s.candidates.emplace_back(path);
            // Pushed in step with the candidates, so both lists keep the same length and index.
            s.linkedFiles.push_back(false);
        }
        // As the walk leaves it.
        s.listingRanks = FileSearchMatcher::listingRanks(s.candidates);
        return s;
    }();
    return snapshot;
}

// These lie outside the project root, so none of them repeats a project file.
std::vector<std::filesystem::path> recent()
{
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < 10; ++i) paths.push_back("/home/user/elsewhere/readme-" + std::to_string(i) + ".md");
    return paths;
}

// The keystrokes of typing `query`: "r", "re", "rea", ...
std::vector<std::string> keystrokes(const std::string& query)
{
    std::vector<std::string> out;
    for (std::size_t i = 1; i <= query.size(); ++i) out.push_back(query.substr(0, i));
    return out;
}

void reportP95(benchmark::State& state, std::vector<double> milliseconds)
{
    std::sort(milliseconds.begin(), milliseconds.end());
    // With no samples, size() - 1 would wrap round and back() would be undefined.
    if (milliseconds.empty()) return;
    // With 60 samples, 60 * 95 / 100 picks index 57, the 58th smallest.
    state.counters["p95_ms"] = milliseconds[std::min(milliseconds.size() - 1, milliseconds.size() * 95 / 100)];
    state.counters["max_ms"] = milliseconds.back();
}

void BM_FuzzyRefresh(benchmark::State& state, const std::string& query)
{
    const auto& snapshot = project();
    const auto recentPaths = recent();
    std::vector<double> times;
    for (auto _ : state) {
        for (const auto& typed : keystrokes(query)) {
            const auto start = std::chrono::steady_clock::now();
            const auto rows = FileSearchResults::rows(typed, recentPaths, &snapshot);
            const auto prepared = FileSearchMatcher::prepareQuery(typed);
            std::size_t bold = 0;
            for (std::size_t i = 0; i < std::min(rows.size(), kVisibleRows); ++i) {
                // Only file rows reach the dereference of entry below.
                if (!rows[i].isFile()) continue;
                const auto found = FileSearchMatcher::highlights(prepared, rows[i].entry->candidate());
                if (found) bold += found->nameRanges.size() + found->pathRanges.size();
            }
            // Using the total keeps the compiler from dropping the highlight work before the clock
            // is read.
            benchmark::DoNotOptimize(bold);
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    reportP95(state, std::move(times));
}

void BM_SubstringFilter(benchmark::State& state, const std::string& query)
{
    const auto& snapshot = project();
    std::vector<double> times;
    for (auto _ : state) {
        for (const auto& typed : keystrokes(query)) {
            const auto start = std::chrono::steady_clock::now();
            std::string needle = typed;
            // Taking unsigned char matters: std::tolower is undefined for negative char values.
            std::transform(needle.begin(), needle.end(), needle.begin(), [](unsigned char c) { return std::tolower(c); });
            std::vector<std::size_t> hits;
            for (std::size_t i = 0; i < snapshot.candidates.size(); ++i) {
                // Lowercasing needs a copy because the snapshot is const and shared; that cost is
                // part of each sample.
                std::string path = snapshot.candidates[i].relativePath;
                std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
                if (path.find(needle) != std::string::npos) hits.push_back(i);
            }
            benchmark::DoNotOptimize(hits.data());
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    reportP95(state, std::move(times));
}

BENCHMARK_CAPTURE(BM_FuzzyRefresh, names, std::string("readme"))->Unit(benchmark::kMillisecond);
// Generated folders end in a number, as in "docs7/", so "docs/" is not a literal substring of
// these paths.
BENCHMARK_CAPTURE(BM_FuzzyRefresh, path, std::string("docs/api"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SubstringFilter, names, std::string("readme"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SubstringFilter, path, std::string("docs/api"))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
