// The document list of the workspace window over the largest library the
// workspace scans (20,000 files), filtered by a one-word query and put in
// relevance order, as the list is recomputed on every read.
#include "platform/concurrency/ManualMainLoop.h"
#include "platform/defaults/UserDefaults.h"
#include "workspace/library/FolderAccess.h"
#include "workspace/library/InMemoryCredentialStore.h"
#include "workspace/state/WorkspaceState.h"

#include "PrivateHome.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace sorvane;
using namespace sorvane::workspace;
namespace fs = std::filesystem;

constexpr int kFiles = 20000;

// 20 areas x 10 topics x 100 files: mostly notes, a tenth of them reports,
// some with Chinese names, images and videos among them.
LibrarySnapshot generatedSnapshot(const fs::path& root)
{
    static const char* const kWords[] = {"Note", "Meeting", "草稿", "Draft", "Summary", "读书笔记", "Plan", "Idea", "Log", "Report"};
    LibrarySnapshot snapshot;
    snapshot.root = root;
    snapshot.rootName = root.filename().string();
    int written = 0;
    for (int area = 0; area < 20; ++area) {
        LibraryFolder areaFolder{"Area " + std::to_string(area), "Area " + std::to_string(area), {}, 0};
        for (int topic = 0; topic < 10; ++topic) {
            const std::string topicID = areaFolder.id + "/Topic " + std::to_string(topic);
            LibraryFolder topicFolder{topicID, "Topic " + std::to_string(topic), {}, 0};
            for (int i = 0; i < kFiles / 200; ++i, ++written) {
                const char* extension = i % 10 == 3 ? ".png" : (i % 25 == 1 ? ".mp4" : ".md");
                const std::string stem = std::string(kWords[i % 10]) + " " + std::to_string(written);
                LibraryFile file;
                file.id = topicID + "/" + stem + extension;
                file.url = root / file.id;
                file.kind = extension[1] == 'p' ? LibraryFileKind::image
                            : extension[1] == 'm' && extension[2] == 'p' ? LibraryFileKind::video
                                                                         : LibraryFileKind::document;
                file.name = file.kind == LibraryFileKind::document ? stem : stem + extension;
                file.byteCount = 4096;
                file.modified = LibraryDate(std::chrono::seconds(1'700'000'000 + written));
                file.fileID = static_cast<std::uint64_t>(written + 1);
                topicFolder.children.push_back({file});
                snapshot.filesByID.emplace(file.id, file);
            }
            topicFolder.totalCount = static_cast<std::ptrdiff_t>(topicFolder.children.size());
            areaFolder.totalCount += topicFolder.totalCount;
            areaFolder.children.push_back({std::move(topicFolder)});
        }
        snapshot.children.push_back({std::move(areaFolder)});
    }
    snapshot.totalCount = written;
    return snapshot;
}

// A state with the generated library loaded, its services' folders in a
// private temporary home.
class LoadedState {
public:
    LoadedState()
    {
        auto configuration = WorkspaceLibrary::Configuration::standard({});
        state = WorkspaceState::create(main_, SettingsStore(platform::makeInMemoryDefaults()),
                                       std::make_shared<FolderAccess>([] { return false; }), std::move(configuration),
                                       std::make_shared<InMemoryCredentialStore>(), {}, home.path() / "models", {}, nullptr);
        state->libraryTree.set(std::make_shared<const LibrarySnapshot>(generatedSnapshot(home.path() / "library")));
        state->usingSample.set(false);
        state->route.set(WorkspaceRoute::search);
    }
    ~LoadedState()
    {
        state.reset();
        main_.runUntilIdle();
    }

    std::shared_ptr<WorkspaceState> state;

private:
    concurrency::ManualMainLoop main_;
    bench::PrivateHome home{"sorvane-bench-state"};
};

LoadedState& loaded()
{
    static LoadedState instance;
    return instance;
}

void listFor(benchmark::State& benchState, const char* query)
{
    auto& state = *loaded().state;
    state.query.set(query);
    std::size_t listed = 0;
    for (auto _ : benchState) {
        auto documents = state.visibleDocuments();
        listed = documents.size();
        benchmark::DoNotOptimize(documents);
    }
    benchState.counters["listed"] = static_cast<double>(listed);
}

// A word a tenth of the files carry in their names.
void BM_VisibleDocumentsOneWord(benchmark::State& state) { listFor(state, "report"); }
// A word of every folder path: every file is listed and ordered.
void BM_VisibleDocumentsMatchingEveryFile(benchmark::State& state) { listFor(state, "topic"); }
// A Chinese word a tenth of the names carry.
void BM_VisibleDocumentsChineseWord(benchmark::State& state) { listFor(state, "笔记"); }

}  // namespace

BENCHMARK(BM_VisibleDocumentsOneWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisibleDocumentsMatchingEveryFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisibleDocumentsChineseWord)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
