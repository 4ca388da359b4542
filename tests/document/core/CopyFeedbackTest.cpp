/*
 * Checks on a hand-driven clock how long the copied state lasts, that a further copy restarts the
 * wait, and that destruction cancels it.
 */
#include "document/core/CopyFeedback.h"
#include "platform/concurrency/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace sorvane::document {
namespace {

using namespace std::chrono_literals;

TEST(CopyFeedbackTest, TheCheckmarkStaysUntilTheWaitAfterTheLastCopy) {
    concurrency::ManualMainLoop main;
    std::vector<bool> shown;
    CopyFeedback feedback(main, main.clock(), [&](bool copied) { shown.push_back(copied); });
    feedback.show();
    main.advance(800ms);
    feedback.show();
    // The clock is now at 1900 ms. The second copy at 800 ms moved the end to 2000 ms, which the
    // last 100 ms reach.
    main.advance(1100ms);
    EXPECT_TRUE(feedback.isShowingCopied()) << "1.9 s after the first copy, 1.1 s after the second";
    EXPECT_EQ(shown, (std::vector<bool>{true, true}));
    main.advance(100ms);
    EXPECT_FALSE(feedback.isShowingCopied());
    EXPECT_EQ(shown, (std::vector<bool>{true, true, false}));
}

TEST(CopyFeedbackTest, AGoneFeedbackRestoresNothing) {
    concurrency::ManualMainLoop main;
    int calls = 0;
    {
        CopyFeedback feedback(main, main.clock(), [&](bool) { ++calls; });
        // The feedback is destroyed with its wait still pending, so the single call counted is the
        // one from show.
        feedback.show();
    }
    main.advance(2s);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace sorvane::document
