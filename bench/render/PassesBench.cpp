// The text passes of one page render over large generated documents, timed
// pass by pass: each pass's share of the total is reported as a counter.

#include "BenchDocuments.h"
#include "render/EscapingHTMLFormatter.h"
#include "render/MarkdownHTMLFootnotes.h"
#include "render/MarkdownHTMLFrontMatter.h"
#include "render/MarkdownHTMLHighlight.h"
#include "render/MarkdownHTMLMath.h"
#include "render/MarkdownHTMLRTL.h"
#include "render/MarkdownParser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace sorvane::render;

// The mixed benchmark document with the constructs of these passes added:
// front matter once, then after every few blocks a section with formulas,
// footnote references, highlights, code spans and a math fence; the
// definitions come at the end.
std::string makeDocument(std::size_t size)
{
    const std::string base = bench::mixedDocument(size / 2);
    std::string text = "---\ntitle: Generated\ntags: [bench, passes]\nauthor: \"Sorvane\"\n---\n\n";
    std::string definitions;
    std::size_t copied = 0;
    for (int section = 0; text.size() + definitions.size() < size; ++section) {
        std::size_t next = base.find("\n\n", copied);
        for (int blocks = 0; blocks < 3 && next != std::string::npos; ++blocks) next = base.find("\n\n", next + 2);
        if (next == std::string::npos) next = base.size();
        text.append(base, copied, next - copied);
        text += "\n\n";
        copied = next < base.size() ? next + 2 : 0;

        const std::string n = std::to_string(section);
        text += "Some ==highlighted words== and an inline formula $a_" + n + " + b^2$ with a note[^n" + n +
                "]. A second sentence with `code == spans` and \\(x^2\\).\n\n";
        text += "$$\n\\sum_{i=0}^{" + n + "} x_i = y\n$$\n\n";
        text += "```math\nE = mc^" + n + "\n```\n\n";
        definitions += "[^n" + n + "]: Footnote " + n + " with $f(x)$ and ==a mark==.\n";
    }
    return text + "\n" + definitions;
}

enum Pass : std::size_t {
    frontMatter, footnotes, math, highlights, parse, format, restoreMath, references, section, direction,
    passCount
};
constexpr std::array<const char*, passCount> passNames{
    "frontMatter%", "protectFootnotes%", "protectMath%", "markHighlights%", "parse%",
    "format%",      "restoreMath%",      "restoreRefs%", "footnotesSection%", "rtl%"};

using PassSeconds = std::array<double, passCount>;

// One render's passes over `document`, each pass's time added to `seconds`.
void runPasses(const std::string& document, PassSeconds& seconds)
{
    const auto timed = [&](Pass pass, auto&& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds[pass] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    FrontmatterSplit split;
    timed(frontMatter, [&] { split = splitFrontmatter(document); });
    MarkdownHTML::ProtectedFootnotes notes;
    timed(footnotes, [&] { notes = MarkdownHTML::protectFootnotes(split.body); });
    MarkdownHTML::ProtectedMath formulas;
    timed(math, [&] { formulas = MarkdownHTML::protectMath(notes.text); });
    std::string parsed;
    timed(highlights, [&] { parsed = MarkdownHighlightSource::markHighlights(formulas.text); });
    MarkdownDocument tree;
    timed(parse, [&] { tree = parseMarkdown(parsed); });
    std::string html;
    timed(format, [&] {
        EscapingHTMLFormatter formatter;
        formatter.sourceLineOffset = frontmatterSourceLineOffset(document, split);
        formatter.sourceLines = splitSourceLines(split.body);
        formatter.parsedSourceLines = splitSourceLines(parsed);
        formatter.visitDocument(tree.get());
        html = std::move(formatter.result);
    });
    timed(restoreMath, [&] { html = MarkdownHTML::restoreMath(html, formulas).html; });
    timed(references, [&] { html = MarkdownHTML::restoreFootnoteReferences(html, notes.references); });
    timed(section, [&] {
        html += MarkdownHTML::footnotesSectionHTML(notes.definitions, notes.references, 0, true).html;
    });
    timed(direction, [&] {
        if (containsRightToLeftText(split.body)) html = MarkdownHTML::addRightToLeftDirection(html);
        html = MarkdownHTML::frontmatterTableHTML(split.frontmatter.value_or(""), false, 5) + html;
    });
    benchmark::DoNotOptimize(html);
}

double totalOf(const PassSeconds& seconds)
{
    double total = 0;
    for (const double s : seconds) total += s;
    return total;
}

void BM_TextPasses(benchmark::State& state)
{
    const std::string document = makeDocument(static_cast<std::size_t>(state.range(0)));
    PassSeconds seconds{};
    for (auto _ : state) runPasses(document, seconds);

    const double total = totalOf(seconds);
    for (std::size_t pass = 0; pass < passCount; ++pass) {
        state.counters[passNames[pass]] = total > 0 ? 100.0 * seconds[pass] / total : 0.0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(document.size()));
}

BENCHMARK(BM_TextPasses)->Arg(256 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

// The 1 MiB run over the 256 KiB run. The machine's speed drifts over
// seconds, so both sizes run in turn within every iteration (which goes
// first alternates) and the counter `growth` is the median of the
// iterations' ratios; one untimed round of each goes before.
void BM_TextPassesGrowth(benchmark::State& state)
{
    const std::string small = makeDocument(256 * 1024);
    const std::string large = makeDocument(1024 * 1024);
    PassSeconds unused{};
    runPasses(small, unused);
    runPasses(large, unused);
    std::vector<double> ratios;
    for (auto _ : state) {
        PassSeconds smallSeconds{}, largeSeconds{};
        if (ratios.size() % 2 == 0) {
            runPasses(small, smallSeconds);
            runPasses(large, largeSeconds);
        } else {
            runPasses(large, largeSeconds);
            runPasses(small, smallSeconds);
        }
        ratios.push_back(totalOf(largeSeconds) / totalOf(smallSeconds));
    }
    std::sort(ratios.begin(), ratios.end());
    const std::size_t middle = ratios.size() / 2;
    state.counters["growth"] = ratios.empty()          ? 0.0
                               : ratios.size() % 2 == 1 ? ratios[middle]
                                                        : (ratios[middle - 1] + ratios[middle]) / 2;
}

BENCHMARK(BM_TextPassesGrowth)->Iterations(9)->Unit(benchmark::kMillisecond);

// The direction pass on a right-to-left document, where the gate lets it run
// over every paragraph.
void BM_RightToLeftDirection(benchmark::State& state)
{
    std::string html;
    while (html.size() < static_cast<std::size_t>(state.range(0))) {
        html += "<p data-source-line=\"1\">123 שלום עולם <a href=\"x\">קישור</a> and more text</p>\n<li>English item</li>\n";
    }
    for (auto _ : state) benchmark::DoNotOptimize(MarkdownHTML::addRightToLeftDirection(html));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(html.size()));
}

BENCHMARK(BM_RightToLeftDirection)->Arg(256 * 1024)->Unit(benchmark::kMillisecond);

// The formula pass on many links followed by many escaped brackets, at 32
// and at 64 KiB in turn; the counter "growth" is the larger's time over the
// smaller's (linear: about 2).
void BM_EscapedBracketsBesideLinks(benchmark::State& state)
{
    const auto document = [](std::size_t bytes) {
        std::string links, escapes;
        while (links.size() + escapes.size() < bytes) {
            links += "[a](x) ";
            escapes += "\\[";
        }
        return links + escapes;
    };
    const std::string small = document(32 * 1024);
    const std::string large = document(64 * 1024);
    double smallTime = 0, largeTime = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(MarkdownHTML::protectMath(small));
        const auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(MarkdownHTML::protectMath(large));
        smallTime += std::chrono::duration<double>(middle - start).count();
        largeTime += std::chrono::duration<double>(std::chrono::steady_clock::now() - middle).count();
    }
    state.counters["growth"] = smallTime > 0 ? largeTime / smallTime : 0;
}

BENCHMARK(BM_EscapedBracketsBesideLinks)->Unit(benchmark::kMillisecond);

}  // namespace
