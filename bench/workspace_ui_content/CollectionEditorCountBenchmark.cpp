// The collection editor's live count: the full match of a draft over the
// discovered notes of a library of 10,000 files, once per keystroke while a
// keyword is typed, and once per change of a picker.
#include "platform/concurrency/ManualMainLoop.h"
#include "platform/defaults/UserDefaults.h"
#include "workspace/library/FolderAccess.h"
#include "workspace/library/InMemoryCredentialStore.h"
#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/content/core/CollectionsViewModel.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace sorvane;
using namespace sorvane::workspace;
using sorvane::workspace::ui::collectionLiveCountText;
namespace fs = std::filesystem;

constexpr int kNotes = 10000;

const char* const kFolders[] = {"调研", "调研/2024", "读书", "项目/Alpha", "项目/Beta", "日记", "Resume", "media"};
const char* const kTags[] = {"ai", "研究", "reading", "草稿", "Résumé", "gtk", "设计", "notes"};

// A library of empty files with discovered notes made up for them: tags,
// sources and front-matter statuses spread over the files.
struct Library {
    fs::path home;
    concurrency::ManualMainLoop main;
    std::shared_ptr<WorkspaceState> state;

    Library()
    {
        std::string pattern = (fs::temp_directory_path() / "sorvane-bench-collections-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        home = pattern;
        const fs::path root = home / "library";
        for (int i = 0; i < kNotes; ++i) {
            const fs::path file = root / kFolders[i % 8] / ("note-" + std::to_string(i) + ".md");
            fs::create_directories(file.parent_path());
            std::ofstream(file) << "# " << i << "\n";
        }
        state = WorkspaceState::create(main, SettingsStore(platform::makeInMemoryDefaults()),
                                       std::make_shared<FolderAccess>([] { return false; }),
                                       WorkspaceLibrary::Configuration::standard({}),
                                       std::make_shared<InMemoryCredentialStore>(), {}, home / "models", {}, nullptr);
        state->library->openFolder(root);
        if (!main.runUntil([&] { return state->libraryTree.get() != nullptr; }, std::chrono::minutes(5))) std::abort();
        state->libraryIdentity->set(root);
        state->usingSample.set(false);
        main.runUntil([&] { return !state->discoveryTask.isRunning(); }, std::chrono::minutes(5));
        LibraryDiscovery discovery;
        int i = 0;
        for (const auto& [id, file] : state->libraryTree.get()->filesByID) {
            LibraryNote note;
            note.file = file;
            note.tags = {kTags[i % 8], kTags[(i / 8) % 8]};
            note.source = i % 5 == 0 ? "https://example.org/paper/" + std::to_string(i) : "";
            note.status = static_cast<ReadingStatus>(i % 3);
            discovery.notes.emplace(id, std::move(note));
            ++i;
        }
        state->discovery.set(std::move(discovery));
        std::map<std::string, std::string> summaries;
        for (const auto& [id, note] : state->discovery.get().notes)
            if (summaries.size() < kNotes / 2) summaries.emplace(id, "关于检索与阅读的一段概述，note " + id);
        state->summaryTexts.set(std::move(summaries));
    }
    ~Library()
    {
        main.runUntil([&] { return !state->hasRunningTask(); }, std::chrono::minutes(1));
        state.reset();
        main.runUntilIdle();
        fs::remove_all(home);
    }
};

Library& library()
{
    static Library instance;
    return instance;
}

// Typing "résumé" into the keyword field, one count per keystroke.
void BM_LiveCountPerKeystroke(benchmark::State& run)
{
    auto& state = *library().state;
    const std::string typed[] = {"r", "ré", "rés", "résu", "résum", "résumé"};
    SmartCollection draft;
    std::size_t key = 0;
    std::size_t total = 0;
    for (auto _ : run) {
        draft.keyword = typed[key++ % 6];
        const auto text = collectionLiveCountText(state, draft);
        total += text.size();
        benchmark::DoNotOptimize(text);
    }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_LiveCountPerKeystroke)->Unit(benchmark::kMillisecond);

// A fresh draft (no condition) lists and sorts every note: the worst case.
void BM_LiveCountOfAnEmptyDraft(benchmark::State& run)
{
    auto& state = *library().state;
    SmartCollection draft;
    for (auto _ : run) benchmark::DoNotOptimize(collectionLiveCountText(state, draft));
}
BENCHMARK(BM_LiveCountOfAnEmptyDraft)->Unit(benchmark::kMillisecond);

// The folder and tag fields typed with their trimming marks.
void BM_LiveCountFolderAndTag(benchmark::State& run)
{
    auto& state = *library().state;
    SmartCollection draft;
    draft.folder = "/调研/";
    draft.tag = "#AI ";
    for (auto _ : run) benchmark::DoNotOptimize(collectionLiveCountText(state, draft));
}
BENCHMARK(BM_LiveCountFolderAndTag)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
