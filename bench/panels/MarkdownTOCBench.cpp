// The outline of a 2 MiB document with 10,000 headings, timed beside a bare
// parse of the same text by the library (same extensions) within every
// iteration, so that load on the machine falls on both alike.

#include "panels/core/MarkdownTOC.h"
#include "render/detail/CmarkExtensions.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

std::string outlineDocument()
{
    constexpr std::size_t headings = 10'000;
    constexpr std::size_t bytes = 2 * 1024 * 1024;
    // Integer division gives 209 bytes as the least size of a section.
    const std::size_t section = bytes / headings;
    std::string out;
    out.reserve(bytes + 4096);
    for (std::size_t i = 0; i < headings; ++i) {
        const std::size_t start = out.size();
        // Heading levels cycle from 1 to 4, so the outline gets nesting and not a flat list.
        out += std::string(1 + i % 4, '#') + " Heading " + std::to_string(i) + " with *emphasis* and `code`\n\n";
        // Padded in steps of 11 bytes until the section, with its two closing newlines, reaches
        // the target. Section 5000 has 152 bytes before padding, so six steps bring it to 218; the
        // whole text therefore ends somewhat above 2 MiB.
        std::string paragraph = "A paragraph with **strong text**, a [link](https://example.com/" + std::to_string(i) +
                                ") and plain words that fill the section.";
        while (out.size() - start + paragraph.size() + 2 < section) paragraph += " more words";
        out += paragraph + "\n\n";
    }
    return out;
}

// The least work an outline needs from the parser: build the tree and free it, without looking at
// a node.
void bareParse(const std::string& text)
{
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    // Extensions go on before the text is fed, since they take part in recognising blocks. One
    // that is null is left out.
    for (cmark_syntax_extension* e : {sorvane::render::detail::tableExtension(),
                                      sorvane::render::detail::strikethroughExtension(),
                                      sorvane::render::detail::tasklistExtension()}) {
        if (e) cmark_parser_attach_syntax_extension(parser, e);
    }
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* document = cmark_parser_finish(parser);
    benchmark::DoNotOptimize(document);
    // The finished tree belongs to the caller and not to the parser, so each is freed separately.
    cmark_node_free(document);
    cmark_parser_free(parser);
}

void BM_TOCBesideBareParse(benchmark::State& state)
{
    const std::string text = outlineDocument();
    double tocSeconds = 0, parseSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto items = sorvane::panels::MarkdownTOC::items(text);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(items);
        bareParse(text);
        const auto t2 = std::chrono::steady_clock::now();
        // The parse span includes freeing its tree, while the outline items are freed after the
        // last clock reading and are not counted.
        tocSeconds += std::chrono::duration<double>(t1 - t0).count();
        parseSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["toc_ms"] = tocSeconds * 1000 / state.iterations();
    state.counters["parse_ms"] = parseSeconds * 1000 / state.iterations();
    // A ratio of sums, so it needs no division by the iteration count, unlike the two times above.
    state.counters["ratio"] = tocSeconds / parseSeconds;
    state.counters["bytes"] = static_cast<double>(text.size());
}
// At least two seconds of running gives the ratio several iterations to average over.
BENCHMARK(BM_TOCBesideBareParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
BENCHMARK_MAIN();
