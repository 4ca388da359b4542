// A workspace state that shows a library of 20,000 notes with summaries on,
// every note summarized: the main thread's whole share of one library
// delivery in which a folder of 5,000 notes was renamed, and of one full
// burst of summary events.
#include "platform/concurrency/ManualMainLoop.h"
#include "platform/defaults/UserDefaults.h"
#include "workspace/library/FolderAccess.h"
#include "workspace/library/InMemoryCredentialStore.h"
#include "workspace/state/WorkspaceState.h"

#include "PrivateHome.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace sorvane;
using namespace sorvane::workspace;
namespace fs = std::filesystem;

constexpr int kFolders = 4;
constexpr int kNotesPerFolder = 5000;

// kFolders folders of kNotesPerFolder notes; the first folder is named `first`.
LibrarySnapshot generatedSnapshot(const fs::path& root, const std::string& first)
{
    LibrarySnapshot snapshot;
    snapshot.root = root;
    snapshot.rootName = root.filename().string();
    for (int index = 0; index < kFolders; ++index) {
        const std::string name = index == 0 ? first : "Folder " + std::to_string(index);
        LibraryFolder folder{name, name, {}, kNotesPerFolder};
        for (int note = 0; note < kNotesPerFolder; ++note) {
            LibraryFile file;
            file.name = "Note " + std::to_string(note);
            file.id = name + "/" + file.name + ".md";
            file.url = root / file.id;
            file.byteCount = 2048;
            file.modified = LibraryDate(std::chrono::seconds(1'700'000'000 + note));
            file.fileID = static_cast<std::uint64_t>(index * kNotesPerFolder + note + 1);
            folder.children.push_back({file});
            snapshot.filesByID.emplace(file.id, file);
        }
        snapshot.children.push_back({std::move(folder)});
    }
    snapshot.totalCount = kFolders * kNotesPerFolder;
    return snapshot;
}

std::vector<LibraryDiffEvent> folderRename(const std::string& from, const std::string& to)
{
    std::vector<LibraryDiffEvent> events;
    for (int note = 0; note < kNotesPerFolder; ++note) {
        const std::string file = "/Note " + std::to_string(note) + ".md";
        events.push_back({LibraryDiffEvent::Renamed{from + file, to + file}});
    }
    return events;
}

class PresentedState {
public:
    PresentedState()
    {
        auto defaults = platform::makeInMemoryDefaults();
        defaults->setBool("Workspace.summary.enabled", true);
        state = WorkspaceState::create(main_, SettingsStore(defaults),
                                       std::make_shared<FolderAccess>([] { return false; }),
                                       WorkspaceLibrary::Configuration::standard({}),
                                       std::make_shared<InMemoryCredentialStore>(), {}, home.path() / "models", {}, nullptr);
        state->applyLibrarySnapshot(std::make_shared<const LibrarySnapshot>(generatedSnapshot(root(), "Notes")), {});
        state->usingSample.set(false);
        renamed = std::make_shared<const LibrarySnapshot>(generatedSnapshot(root(), "Notes renamed"));
        original = std::make_shared<const LibrarySnapshot>(generatedSnapshot(root(), "Notes"));
        std::map<std::string, std::string> texts;
        for (const auto* snapshot : {original.get(), renamed.get()}) {
            for (const auto& [id, file] : snapshot->filesByID) texts.emplace(id, "一段中文概述，说明这篇笔记讲了什么。");
        }
        summaries = std::move(texts);
    }
    // The loop is never run: the index and summary work the deliveries
    // start is not part of what is measured, and it goes with the loop.
    ~PresentedState()
    {
        state.reset();
    }

    fs::path root() const { return home.path() / "library"; }

    std::shared_ptr<WorkspaceState> state;
    std::shared_ptr<const LibrarySnapshot> original;
    std::shared_ptr<const LibrarySnapshot> renamed;
    std::map<std::string, std::string> summaries;

private:
    concurrency::ManualMainLoop main_;
    bench::PrivateHome home{"sorvane-bench-delivery"};
};

void BM_FolderOfFiveThousandNotesRenamed(benchmark::State& benchState)
{
    PresentedState presented;
    auto& state = *presented.state;
    const auto away = folderRename("Notes", "Notes renamed");
    const auto back = folderRename("Notes renamed", "Notes");
    bool isRenamed = false;
    for (auto _ : benchState) {
        benchState.PauseTiming();
        state.summaryTexts.set(presented.summaries);
        benchState.ResumeTiming();
        state.applyLibrarySnapshot(isRenamed ? presented.original : presented.renamed, isRenamed ? back : away);
        isRenamed = !isRenamed;
    }
}
BENCHMARK(BM_FolderOfFiveThousandNotesRenamed)->Unit(benchmark::kMillisecond);

// A full event stream (64 events) taken at once by the same state while its
// library is being summarized: 5,000 notes are queued, every note has a
// summary; half the burst completes queued notes, half queues more.
void BM_BurstOfSummaryEventsTaken(benchmark::State& benchState)
{
    PresentedState presented;
    auto& state = *presented.state;
    state.libraryIdentity->set(presented.root());
    const std::string root = *state.libraryIdentity->rootPath();
    std::set<std::string> queued;
    std::vector<SummaryProgressEvent> burst;
    for (int note = 0; note < 5000; ++note) queued.insert("Folder 1/Note " + std::to_string(note) + ".md");
    for (int note = 0; note < 32; ++note) {
        const std::string done = "Folder 1/Note " + std::to_string(note) + ".md";
        DocumentSummary summary;
        summary.libraryID = root;
        summary.relativePath = done;
        summary.text = "新的概述。";
        burst.push_back({SummaryProgressEvent::Completed{{root, done}, std::move(summary)}});
        burst.push_back({SummaryProgressEvent::Queued{{root, "Folder 2/Note " + std::to_string(note) + ".md"}}});
    }
    for (auto _ : benchState) {
        benchState.PauseTiming();
        state.summaryTexts.set(presented.summaries);
        state.summaryWorking.set(queued);
        benchState.ResumeTiming();
        state.applySummaryEvents(burst);
    }
}
BENCHMARK(BM_BurstOfSummaryEventsTaken)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
