// The quick language guess of a code block without a language, on blocks
// where a rule's first part recurs and its second part never comes, and on
// one long run of blank lines, at two sizes: the counter `growth` is the time
// at 64 KiB over the time at 32 KiB.

#include "render/highlighter/CodeHighlighter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <string>

namespace {

constexpr std::array<const char*, 3> kLines = {
    "update(x1); delete y; with z\n",  // statement keywords, no clause
    "item1 { a: b\n",                  // rule openings, never closed
    "\n",                              // one run of blank lines, between two words
};
constexpr std::array<const char*, 3> kNames = {"sql_without_clause", "css_never_closed", "blank_lines"};

std::string block(std::size_t kind, std::size_t bytes)
{
    std::string out = "x\n";
    while (out.size() < bytes) out += kLines[kind];
    return out + "x";
}

double millisecondsOf(const std::string& code)
{
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sorvane::render::CodeHighlighter::detectLanguage(code));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_LanguageGuess(benchmark::State& state)
{
    const auto kind = static_cast<std::size_t>(state.range(0));
    const std::string small = block(kind, 32 * 1024);
    const std::string large = block(kind, 64 * 1024);
    double smallTime = 0, largeTime = 0;
    for (auto _ : state) {
        smallTime += millisecondsOf(small);
        largeTime += millisecondsOf(large);
    }
    state.counters["growth"] = smallTime > 0 ? largeTime / smallTime : 0.0;
    state.SetLabel(kNames[kind]);
}

BENCHMARK(BM_LanguageGuess)->DenseRange(0, static_cast<int>(kLines.size()) - 1)->Unit(benchmark::kMillisecond);

}  // namespace
