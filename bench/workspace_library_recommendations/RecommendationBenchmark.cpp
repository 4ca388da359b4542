// The keyword ranking of related notes over a generated discovery of 5,000
// notes, each with tags, an excerpt of generated words, its stored topic
// terms and a one-sentence summary, as the workspace calls it for the open
// note (limit 12).
#include "workspace/library/discovery/TopicTerms.h"
#include "workspace/library/recommendations/RelatedRecommendation.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

using namespace sorvane::workspace;

constexpr int kNotes = 5000;
constexpr int kVocabulary = 4000;

// Letters only, so every word can be a topic term: "ba", "ca", ..., "bab", ...
std::string word(int index)
{
    std::string text;
    do {
        text.push_back(static_cast<char>('a' + index % 26));
        index /= 26;
    } while (index > 0);
    return "w" + text;
}

class GeneratedDiscovery {
public:
    GeneratedDiscovery()
    {
        std::mt19937 random(42);
        // Common words come up far more often than rare ones.
        std::discrete_distribution<int> zipf = [] {
            std::vector<double> weights;
            for (int i = 1; i <= kVocabulary; ++i) weights.push_back(1.0 / i);
            return std::discrete_distribution<int>(weights.begin(), weights.end());
        }();
        const auto words = [&](int count) {
            std::string text;
            for (int i = 0; i < count; ++i) text += word(zipf(random)) + (i % 12 == 11 ? ". " : " ");
            return text;
        };
        for (int n = 0; n < kNotes; ++n) {
            LibraryNote note;
            note.file.id = "Area " + std::to_string(n % 20) + "/Note " + std::to_string(n) + ".md";
            note.file.name = "Note " + std::to_string(n);
            note.tags = {"topic" + std::to_string(n % 40), "Area" + std::to_string(n % 20)};
            note.excerpt = words(180) + "中文笔记内容和一些摘要。";
            note.topicTerms = topicTerms(note.file.name + " " + note.excerpt);
            summaries_[note.file.id] = "This note explains " + words(18) + "以及相关的计划。";
            discovery_.notes[note.file.id] = std::move(note);
        }
        current_ = "Area 3/Note 123.md";
    }

    const LibraryDiscovery& discovery() const { return discovery_; }
    const SummaryTexts& summaries() const { return summaries_; }
    const std::string& current() const { return current_; }

private:
    LibraryDiscovery discovery_;
    SummaryTexts summaries_;
    std::string current_;
};

const GeneratedDiscovery& generated()
{
    static const GeneratedDiscovery shared;
    return shared;
}

void BM_KeywordRanking(benchmark::State& state)
{
    const auto& library = generated();
    for (auto _ : state) {
        auto result = RelatedRecommendation::recommendations(library.current(), library.discovery(),
                                                             library.summaries(), 12);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_KeywordRanking)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
