// Parses share process-wide tables inside cmark-gfm; concurrent renders must
// still give identical output (a lost strikethrough character is the classic
// symptom of an unguarded parse).

#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace sorvane::render {
namespace {

TEST(ConcurrentRenderingTest, EightThreadsRenderTheSameStrikethroughDocument)
{
    std::string document;
    for (int i = 0; i < 20; ++i) {
        document += "Some ~~struck~~ text and a\n  ~~second~~ line, | a | b |\n\n| x | y |\n|---|---|\n| ~~z~~ | w |\n\n";
    }
    const std::string expected = test::formatMarkdown(document);
    ASSERT_NE(expected.find("<del>second</del>"), std::string::npos);

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                if (test::formatMarkdown(document) != expected) ++mismatches;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace sorvane::render
