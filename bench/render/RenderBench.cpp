// Our parse + formatter against cmark-gfm's own HTML renderer on the same
// text, and hostile inputs at two sizes. After the runs the program prints
// the ratios the goals are stated in.

#include "BenchDocuments.h"
#include "render/EscapingHTMLFormatter.h"
#include "render/MarkdownParser.h"

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace sorvane::render::bench {
namespace {

std::string formatWithOurs(const std::string& text)
{
    const MarkdownDocument doc = parseMarkdown(text);
    EscapingHTMLFormatter f;
    // With colouring on, the ratio would include work that cmark's renderer does not do.
    f.highlightsCode = false;
    f.sourceLines = splitSourceLines(text);
    // The text is parsed unaltered here, so the source and the parsed text have the same lines and
    // one split serves both.
    f.parsedSourceLines = f.sourceLines;
    f.visitDocument(doc.get());
    // A member is not moved implicitly on return; without std::move the whole HTML would be copied
    // inside the timed work.
    return std::move(f.result);
}

// Runs the whole cmark-gfm cycle per call: register, create, attach, feed, finish, render, free.
// All of it falls inside the timing, including the copy into a std::string.
std::string formatWithCmark(const std::string& text)
{
    // Registration must precede the lookup by name below, which finds nothing before it; repeated
    // calls do nothing more.
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_SMART | CMARK_OPT_SOURCEPOS);
    // Extensions have to be attached before the text is fed, or tables, struck text and task items
    // would be parsed as plain Markdown.
    for (const char* name : {"table", "strikethrough", "tasklist"}) {
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    }
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* doc = cmark_parser_finish(parser);
    // The extension list belongs to the parser, so the parser is freed only after rendering.
    char* html = cmark_render_html(doc, CMARK_OPT_SOURCEPOS | CMARK_OPT_UNSAFE, cmark_parser_get_syntax_extensions(parser));
    std::string out(html);
    free(html);
    cmark_node_free(doc);
    cmark_parser_free(parser);
    return out;
}

// The texts are keyed by size in KiB and built once on first use, so key 256 holds about 262144
// bytes. An Arg without an entry makes at() throw.
const std::map<int, std::string>& mixedDocuments()
{
    static const std::map<int, std::string> docs = {
        {64, mixedDocument(64 * 1024)}, {256, mixedDocument(256 * 1024)}, {1024, mixedDocument(1024 * 1024)}};
    return docs;
}

void BM_Ours(benchmark::State& state)
{
    const std::string& text = mixedDocuments().at(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(formatWithOurs(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Cmark(benchmark::State& state)
{
    const std::string& text = mixedDocuments().at(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(formatWithCmark(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_Ours)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cmark)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

double millisecondsOf(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Both renderers in turn within each iteration, so load on the machine
// affects both alike; the counter "ratio" is ours over theirs.
void BM_Ratio(benchmark::State& state)
{
    const std::string& text = mixedDocuments().at(static_cast<int>(state.range(0)));
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        ours += millisecondsOf([&] { benchmark::DoNotOptimize(formatWithOurs(text)); });
        theirs += millisecondsOf([&] { benchmark::DoNotOptimize(formatWithCmark(text)); });
    }
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}

BENCHMARK(BM_Ratio)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

// A hostile input at 32 and at 64 KiB in turn; the counter "growth" is the
// time of the larger over the time of the smaller (linear: about 2).
void BM_Adversarial(benchmark::State& state)
{
    const auto kind = static_cast<Adversarial>(state.range(0));
    const std::string small = adversarialDocument(kind, 32 * 1024);
    const std::string large = adversarialDocument(kind, 64 * 1024);
    double smallTime = 0, largeTime = 0;
    for (auto _ : state) {
        smallTime += millisecondsOf([&] { benchmark::DoNotOptimize(formatWithOurs(small)); });
        largeTime += millisecondsOf([&] { benchmark::DoNotOptimize(formatWithOurs(large)); });
    }
    // Quadratic cost would show as about 4 here; 0 means no time was measured.
    state.counters["growth"] = smallTime > 0 ? largeTime / smallTime : 0;
    state.SetLabel(adversarialName(kind));
}

// DenseRange includes its upper end, hence the minus one: 13 kinds give arguments 0 to 12.
BENCHMARK(BM_Adversarial)->DenseRange(0, adversarialKinds - 1)->Unit(benchmark::kMillisecond);

// Collects the counters of each run so the goals can be printed last.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::pair<std::string, double>> results;  // name -> (label, counter)
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // Repetitions also yield aggregate rows such as mean and median; only the individual
            // runs count, and a later run of the same name overwrites an earlier one.
            if (run.run_type != Run::RT_Iteration) continue;
            for (const char* counter : {"ratio", "growth"}) {
                const auto it = run.counters.find(counter);
                if (it != run.counters.end()) results[run.benchmark_name()] = {run.report_label, it->second.value};
            }
        }
        // The base class prints the usual table, which would vanish without this call.
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace
}  // namespace sorvane::render::bench

int main(int argc, char** argv)
{
    using namespace sorvane::render::bench;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nours / cmark-gfm HTML renderer, same text, measured in turn (goal: at most 1.5x)\n");
    for (const int kib : {64, 256, 1024}) {
        // The key must equal the name the library builds, function name plus argument, as in
        // BM_Ratio/256. A run excluded by a filter has no entry and its line is left out.
        const auto it = reporter.results.find("BM_Ratio/" + std::to_string(kib));
        if (it != reporter.results.end()) std::printf("  %5d KiB: %.2fx\n", kib, it->second.second);
    }
    // A fixed iteration count becomes part of the benchmark's name, so changing Iterations(9) at
    // its registration without changing this key would silently drop the line.
    if (const auto it = reporter.results.find("BM_TextPassesGrowth/iterations:9"); it != reporter.results.end()) {
        std::printf("text passes, time at 1 MiB / time at 256 KiB, median of rounds in turn (goal: at most 4.5): "
                    "%.2f\n",
                    it->second.second);
    }
    std::printf("hostile inputs, time at 64 KiB / time at 32 KiB (linear: about 2)\n");
    for (int kind = 0; kind < adversarialKinds; ++kind) {
        const auto it = reporter.results.find("BM_Adversarial/" + std::to_string(kind));
        if (it != reporter.results.end()) {
            std::printf("  %-20s %.2f\n", adversarialName(static_cast<Adversarial>(kind)), it->second.second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
