// The plug-in's data reply for a 1 MiB document against the application's
// page builder on the same text, in the same run: the reply builds its own
// page with the libraries inline and embeds the document's pictures.
#include "BenchDocuments.h"
#include "glimpsa/PreviewReply.h"
#include "render/page/MarkdownHTMLPage.h"

#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace sorvane;

// Owns a temporary folder with the document and its pictures. The text is also kept in memory,
// because the plug-in is given the file and the page builder the string.
struct Fixture {
    std::filesystem::path folder;
    std::filesystem::path file;
    std::string markdown;

    Fixture()
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/glimpsa-bench-XXXXXX";
        folder = mkdtemp(pattern);
        std::filesystem::create_directories(folder / "figures");
        for (int i = 0; i < 8; ++i) {
            GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 48);
            // A new pixbuf has undefined pixels, so it is filled. The colour is RGBA and the step
            // raises red by 0x10, from 0x20 for the first picture to 0x90 for the eighth, so the
            // images differ without overflow.
            gdk_pixbuf_fill(pixbuf, 0x204080ffu + static_cast<unsigned>(i) * 0x10000000u);
            gdk_pixbuf_save(pixbuf, (folder / "figures" / ("figure" + std::to_string(i) + ".png")).c_str(), "png",
                            nullptr, nullptr);
            g_object_unref(pixbuf);
        }
        markdown = sorvane::bench::mixedSectionsDocument(1024 * 1024, true);
        file = folder / "notes.md";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a reader opens the file.
        std::ofstream(file, std::ios::binary) << markdown;
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
};

// Made on first use, shared by both benchmarks and the comparison in main, and removed with its
// folder at normal exit.
Fixture& fixture()
{
    static Fixture shared;
    return shared;
}

void dataReply()
{
    auto reply = glimpsa::providePreview(fixture().file, nullptr, [] { return false; });
    // Stops the program, so that a failed reply is not timed as a fast one.
    if (!reply) std::abort();
    benchmark::DoNotOptimize(reply.value().html.data());
}

void applicationPage()
{
    auto page = render::MarkdownHTML::renderPage("bench", fixture().markdown, "md-asset:///bench/",
                                                 render::MarkdownHTML::ContentWidth::centered, std::nullopt, false,
                                                 nullptr);
    benchmark::DoNotOptimize(page.html.data());
}

void BM_DataReply(benchmark::State& state)
{
    for (auto _ : state) dataReply();
    // Counts Markdown bytes read, not HTML produced, so the throughput of both benchmarks has the
    // same base.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture().markdown.size()));
}

void BM_ApplicationRenderPage(benchmark::State& state)
{
    for (auto _ : state) applicationPage();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture().markdown.size()));
}

BENCHMARK(BM_DataReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplicationRenderPage)->Unit(benchmark::kMillisecond);

template <class Work>
double timed(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to come before the first page is made. A value already in the environment wins over the
    // built-in one.
    if (!std::getenv("SORVANE_RESOURCE_DIR")) setenv("SORVANE_RESOURCE_DIR", SORVANE_RESOURCE_DIR_FOR_BENCH, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // One untimed call of each, so that the fixture and first-use loading stay out of the
    // comparison even if a filter skipped the benchmarks.
    dataReply();
    applicationPage();
    // Interleaved, best of each: a busy machine slows both alike.
    double reply = 1e9, page = 1e9;
    // The minimum of seven passes drops those slowed by other load. The start value of 1e9 seconds
    // is above any real pass, so the first pass replaces it.
    for (int i = 0; i < 7; ++i) {
        reply = std::min(reply, timed(dataReply));
        page = std::min(page, timed(applicationPage));
    }
    std::printf("data reply / renderPage at 1 MiB: %.1f ms / %.1f ms = %.2fx (goal: at most 1.2x)\n", reply * 1e3,
                page * 1e3, reply / page);
    benchmark::Shutdown();
    return 0;
}
