// The live refresh on the real worker: the computation runs off the main
// thread and only its result comes back to the loop.
#include "EditSessionFakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace sorvane::editor::test {
namespace {

using namespace std::chrono_literals;

// The worker is the real one; loop, window, editor, prompts and disk are fakes. This thread drives
// the loop by hand, so the worker's result can reach the window only while the loop runs here.
TEST(EditSessionWorker, ComputesOffTheMainThreadAndAppliesOnIt) {
    concurrency::ManualMainLoop main;
    FakeEditor editor{main};
    FakeWindow window{main, editor};
    window.panels = {true, true};
    FakePrompts prompts;
    FakeDisk disk;
    StrandLiveRefreshWorker worker;
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> builtElsewhere{false};
    // Declared last so that it is destroyed first: the builder writes builtElsewhere through a
    // reference, and it does so on the worker's thread, which is why the flag is atomic.
    EditSession session({main, window, prompts, disk, worker,
                         [&](const std::string& markdown, const std::optional<std::filesystem::path>&, LivePanels) {
                             builtElsewhere = std::this_thread::get_id() != mainThread;
                             return LiveMetadata{markdown, {}};
                         },
                         [] { return std::optional<std::chrono::seconds>(); }});
    session.showDocument("A", "/docs/a.md");
    session.enterEditMode(false);
    main.runUntilIdle();
    for (int round = 0; round < 20; ++round) {
        window.type("text " + std::to_string(round));
        main.advance(100ms);
        // The result arrives from another thread at no fixed moment, so the loop runs until it is
        // there: round 0 waits for 1 outline, round 19 for 20.
        ASSERT_TRUE(main.runUntil([&] { return window.liveOutlines.size() == static_cast<std::size_t>(round + 1); }));
        EXPECT_EQ(window.liveOutlines.back(), "text " + std::to_string(round));
    }
    EXPECT_TRUE(builtElsewhere);
}

}  // namespace
}  // namespace sorvane::editor::test
