// One refresh of the Open, Open With and Open in LLM items of a real
// document window with 300 desktop entries installed for Markdown, beside
// one GIO query of the applications for "text/markdown" in the same run.
// Run it under tests/support/with-display.
#include "DocumentWindowBench.h"

#include "document/DocumentWindowOpenTargets.h"
#include "settings/opentargets/DesktopOpenTargetCatalog.h"

#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

using namespace sorvane;
using Clock = std::chrono::steady_clock;
using bench::iterateUntil;
using bench::msSince;

// Times two things side by side on the same installed entries: the window's
// updateOpenTargetItems() and a bare GIO lookup of the handlers for text/markdown. environment()
// builds everything on its first call: the desktop entries, the document window, and a second
// window whose header bar holds the open-target items. BM_RefreshBesideQuery() then adds one pair
// of times per iteration to two shared vectors, and main() sorts copies of them for its summary.
// The entries have to be written first, because GIO finds them through XDG_DATA_DIRS.
constexpr int kEntries = 300;

// Reports no Markdown type and no default handler, and ignores requests to set one, so nothing
// asked through it changes the user's default application.
class NoMarkdownType final : public document::MarkdownHandlerRegistry {
public:
    std::optional<std::string> markdownContentType() override { return std::nullopt; }
    std::optional<std::string> defaultHandlerID(const std::string&) override { return std::nullopt; }
    void requestDefaultHandler(const std::string&, const std::string&) override {}
};

// The entries go into a data folder of their own, with the machine's MIME
// database and icons, before GIO first reads its folders.
std::filesystem::path installEntries()
{
    // mkdtemp() writes the name it made over the X's, so this must be a writable array, not a
    // pointer to a literal.
    char pattern[] = "/tmp/sorvane-open-target-entries-XXXXXX";
    const std::filesystem::path data = mkdtemp(pattern);
    std::filesystem::create_directories(data / "applications");
    std::filesystem::create_directory_symlink("/usr/share/mime", data / "mime");
    std::filesystem::create_directory_symlink("/usr/share/icons", data / "icons");
    for (int i = 0; i < kEntries; ++i) {
        // GIO rejects an entry whose Exec program is not in PATH, so the command must be one that
        // exists; "true" does, and it exits at once if launched. The number keeps the desktop IDs
        // distinct, from bench-editor-0.desktop to bench-editor-299.desktop.
        std::ofstream(data / "applications" / ("bench-editor-" + std::to_string(i) + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=Editor " << i << "\nExec=true %f\nIcon=accessories-text-editor\n"
            << "MimeType=text/markdown;text/plain;\n";
    }
    // GIO looks up the handlers of a type in the mimeinfo.cache that this tool writes. A failure
    // is only printed here; the count awaited in environment() decides whether the run goes on.
    const std::string update = "update-desktop-database '" + (data / "applications").string() + "'";
    if (std::system(update.c_str()) != 0) std::fprintf(stderr, "update-desktop-database failed\n");
    ::setenv("XDG_DATA_DIRS", data.c_str(), 1);
    return data;
}

int applicationsForMarkdown()
{
    // The caller owns both the list and a reference to each application in it, so both are
    // released. That release is part of the timed query.
    GList* list = g_app_info_get_all_for_type("text/markdown");
    const int count = int(g_list_length(list));
    g_list_free_full(list, g_object_unref);
    return count;
}

struct Environment : bench::DocumentWindowBenchEnvironment {
    std::shared_ptr<document::DocumentWindowController> window;
    // Made once GTK is up.
    std::unique_ptr<Gtk::Window> bar;
    std::unique_ptr<Gtk::HeaderBar> header;
};

Environment* environment()
{
    // The initializer runs once, and a null result is kept as well: after a failed setup, later
    // calls return null without trying again.
    static Environment* made = [] {
        installEntries();
        auto* e = new Environment;
        e->setUp("sorvane-open-target-refresh", "app.sorvane.OpenTargetRefreshBench");
        // The dependencies hold only a pointer to it, so it is static and outlives this lambda.
        static NoMarkdownType noMarkdownType;
        auto dependencies = e->windowDependencies();
        dependencies.markdownHandlers = &noMarkdownType;
        e->factory = std::make_unique<document::DocumentWindowControllerFactory>(std::move(dependencies));
        const auto file = e->folder / "notes.md";
        std::ofstream(file) << "# Notes\n\nA short note.\n";
        auto opened = app::MarkdownDocument::open(file);
        auto* document = std::get_if<std::unique_ptr<app::MarkdownDocument>>(&opened);
        if (!document) return static_cast<Environment*>(nullptr);
        std::shared_ptr<app::MarkdownDocument> shared = std::move(*document);
        e->window = std::dynamic_pointer_cast<document::DocumentWindowController>(e->factory->makeWindowController(shared));
        e->window->present();
        if (!iterateUntil([&] { return e->window->previewViewController().hasPaintedFirstDocument(); })) return
            static_cast<Environment*>(nullptr);
        // Waits until GIO lists at least as many applications as were installed, so the timed
        // lookups see the full set and the first of them does not pay for GIO's initial read of
        // the folders.
        if (!iterateUntil([] { return applicationsForMarkdown() >= kEntries; })) return static_cast<Environment*>(nullptr);
        e->bar = std::make_unique<Gtk::Window>();
        e->header = std::make_unique<Gtk::HeaderBar>();
        e->bar->set_titlebar(*e->header);
        for (auto kind : {document::OpenTargetItemKind::openActions, document::OpenTargetItemKind::openWith,
                          document::OpenTargetItemKind::openInLLM}) {
            // A kind for which no item is made is left out of the bar.
            if (auto* item = document::makeOpenTargetToolbarItem(kind, *e->window)) e->header->pack_start(*item);
        }
        e->bar->present();
        return e;
    }();
    return made;
}

std::vector<double> refreshes, queries;

void BM_RefreshBesideQuery(benchmark::State& state)
{
    auto* e = environment();
    if (!e) {
        state.SkipWithError("the window or the entries did not come up");
        return;
    }
    auto& window = *e->window;
    for (auto _ : state) {
        auto start = Clock::now();
        window.updateOpenTargetItems();
        // Taken before the query starts, so each figure covers its own call only.
        refreshes.push_back(msSince(start));
        start = Clock::now();
        benchmark::DoNotOptimize(applicationsForMarkdown());
        queries.push_back(msSince(start));
        // The manual time is in seconds: a refresh of 4 ms is passed as 0.004. The query goes into
        // the counters but not into the benchmark's own time.
        state.SetIterationTime(refreshes.back() / 1000);
    }
    // Takes its argument by value, so sorting leaves the shared vectors in run order. With 50
    // values it picks index 25, the upper of the two middle ones.
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[values.size() / 2];
    };
    state.counters["refresh_ms"] = median(refreshes);
    state.counters["query_ms"] = median(queries);
    state.counters["ratio"] = median(queries) > 0 ? median(refreshes) / median(queries) : 0;
}

BENCHMARK(BM_RefreshBesideQuery)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("SORVANE_RESOURCE_DIR")) setenv("SORVANE_RESOURCE_DIR", SORVANE_RESOURCE_DIR_FOR_BENCH, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Both stay empty when the setup failed, and indexing the middle element needs at least one
    // value.
    if (!refreshes.empty() && !queries.empty()) {
        std::vector<double> r = refreshes, q = queries;
        std::sort(r.begin(), r.end());
        std::sort(q.begin(), q.end());
        std::printf("\nRefresh of the three open-target items with %d entries installed:\n"
                    "  median refresh %.2f ms, g_app_info_get_all_for_type %.2f ms, ratio %.2f (goal: within 3)\n",
                    kEntries, r[r.size() / 2], q[q.size() / 2], r[r.size() / 2] / q[q.size() / 2]);
    }
    if (auto* e = environment(); e && e->window) e->window->window().close();
    return 0;
}
