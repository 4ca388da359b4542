// Opening a 200 KiB library note in the workspace reader, from the
// selection to the page standing at the note's remembered position, beside
// MarkdownWebView::loadMarkdown of the same text to its contentDidReplace in
// the same run. A GUI program: run it under tests/support/with-display.
#include "platform/concurrency/GLibMainLoop.h"
#include "platform/defaults/UserDefaults.h"
#include "preview/webview/MarkdownPageRenderer.h"
#include "preview/webview/MarkdownWebView.h"
#include "workspace/library/InMemoryCredentialStore.h"
#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/reader/WorkspaceNativeReader.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

using namespace sorvane;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// About 200 KiB of Markdown with headings, lists, tables and wiki links.
std::string note(int variant)
{
    std::string text = "# Note " + std::to_string(variant) + "\n\n";
    int section = 0;
    while (text.size() < 200 * 1024) {
        text += "## Section " + std::to_string(++section) + "\n\n";
        text += "Lorem ipsum *dolor* sit amet, **consectetur** adipiscing elit, see [[note-" +
                std::to_string(section % 7) + "]] and [the next](next.md#section-" + std::to_string(section + 1) +
                ").\n\n- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n";
    }
    return text;
}

bool turnUntil(const std::function<bool()>& done)
{
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

preview::MarkdownWebView::Dependencies viewDependencies(concurrency::MainLoop& loop)
{
    preview::MarkdownWebView::Dependencies dependencies;
    dependencies.renderer = preview::markdownPageRenderer();
    dependencies.mainLoop = &loop;
    dependencies.standardDefaults = platform::makeInMemoryDefaults();
    dependencies.themeDefaults = dependencies.standardDefaults;
    dependencies.warmUp = false;
    return dependencies;
}

GtkWidget* windowWith(GtkWidget* child)
{
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
    gtk_window_set_child(GTK_WINDOW(window), child);
    gtk_window_present(GTK_WINDOW(window));
    return window;
}

// A library of notes in a private folder, opened in a workspace state on
// the real main loop, with a reader showing its open document.
struct Workspace {
    Workspace()
    {
        root = fs::temp_directory_path() / ("sorvane-reader-bench-" + std::to_string(::getpid()));
        fs::create_directories(root);
        ::setenv("XDG_DATA_HOME", (root / ".data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / ".cache").c_str(), 1);
        for (int i = 0; i < 8; ++i) std::ofstream(root / ("note-" + std::to_string(i) + ".md")) << note(i);
        state = workspace::WorkspaceState::create(
            loop, workspace::SettingsStore(platform::makeInMemoryDefaults()),
            std::make_shared<workspace::FolderAccess>([] { return false; }),
            workspace::WorkspaceLibrary::Configuration::standard({}),
            std::make_shared<workspace::InMemoryCredentialStore>(), {}, root / ".models", {}, nullptr);
        state->library->openFolder(root);
        ready = turnUntil([&] { return state->libraryTree.get() && state->libraryTree.get()->filesByID.size() == 8; });
        state->libraryIdentity->set(root);
        state->usingSample.set(false);
        reader = workspace::ui::WorkspaceNativeReader::create(viewDependencies(loop), true);
        window = windowWith(reader->widget());
    }
    ~Workspace()
    {
        reader->dismantle();
        gtk_window_destroy(GTK_WINDOW(window));
        reader.reset();
        turnUntil([&] { return !state->hasRunningTask(); });
        state.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    void update()
    {
        const auto& document = state->openDocument.get();
        workspace::ui::WorkspaceNativeReader::Content content;
        content.markdown = document ? document->markdown : "";
        content.assetBaseURL = root;
        content.workspace = state;
        content.documentID = document ? document->id : "";
        reader->update(content);
    }
    // Selects `id` and waits until the reader has rendered it and stands at
    // its remembered position.
    bool open(const std::string& id)
    {
        state->selectLibraryFile(state->libraryTree.get()->filesByID.at(id), false);
        const auto remembered = state->pendingReadingPosition.get();
        if (!turnUntil([&] { return !state->isLoadingDocument.get(); })) return false;
        update();
        return turnUntil([&] {
            if (state->pendingReadingPosition.get()) return false;
            if (!remembered) return true;
            const auto metrics = reader->scrolling().currentScrollMetrics();
            const double maximum = std::max(0.0, metrics.documentHeight - metrics.visibleHeight);
            return std::abs(metrics.offset - remembered->restoredOffset(maximum)) < 2;
        });
    }

    concurrency::GLibMainLoop loop;
    fs::path root;
    std::shared_ptr<workspace::WorkspaceState> state;
    std::shared_ptr<workspace::ui::WorkspaceNativeReader> reader;
    GtkWidget* window = nullptr;
    bool ready = false;
};

void BM_OpenLibraryNoteToItsPosition(benchmark::State& bench)
{
    Workspace workspace;
    if (!workspace.ready) {
        bench.SkipWithError("the library never loaded");
        return;
    }
    // Every note remembers its own place, a fifth to a half of the way down,
    // so that each open has to move the page.
    for (int i = 0; i < 8; ++i) {
        const std::string id = "note-" + std::to_string(i) + ".md";
        workspace.state->selectLibraryFile(workspace.state->libraryTree.get()->filesByID.at(id), false);
        workspace.state->recordReadingPosition(id, *workspace.state->currentLibraryRootPath(), 3600 + 720 * i, 18000);
    }
    // The web process starts on the first page; that is not what is measured.
    if (!workspace.open("note-7.md")) {
        bench.SkipWithError("the first note never showed");
        return;
    }
    int index = 0;
    for (auto _ : bench) {
        const std::string id = "note-" + std::to_string(index++ % 8) + ".md";
        const auto start = Clock::now();
        const bool shown = workspace.open(id);
        bench.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!shown) {
            bench.SkipWithError("the note never reached its position");
            break;
        }
    }
}

void BM_LoadMarkdownToContentReplaced(benchmark::State& bench)
{
    concurrency::GLibMainLoop loop;
    preview::MarkdownWebView view(viewDependencies(loop));
    int replaced = 0;
    view.contentDidReplace = [&] { ++replaced; };
    GtkWidget* window = windowWith(view.widget());
    view.loadMarkdown(note(7), std::nullopt, true);
    turnUntil([&] { return replaced > 0; });
    int variant = 0;
    for (auto _ : bench) {
        const int before = replaced;
        const auto start = Clock::now();
        view.loadMarkdown(note(variant++ % 8), std::nullopt, true);
        const bool shown = turnUntil([&] { return replaced > before; });
        bench.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!shown) {
            bench.SkipWithError("no content replaced");
            break;
        }
    }
    gtk_window_destroy(GTK_WINDOW(window));
}

BENCHMARK(BM_OpenLibraryNoteToItsPosition)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(16);
BENCHMARK(BM_LoadMarkdownToContentReplaced)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(16);

}  // namespace

int main(int argc, char** argv)
{
    gtk_init();
    Gtk::init_gtkmm_internals();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
