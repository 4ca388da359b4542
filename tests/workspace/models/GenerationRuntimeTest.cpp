/*
 * Runs the summaries of GenerationRuntime on crafted models that give a planted reply, and checks
 * the cleaned output, the trimmed input, the time and token limits, cancellation, gate use and
 * reloading. A test chooses its reply with install(), builds a runtime on that store and turns the
 * main loop until the call ends. Observers in the options show the message sent and the number of
 * tokens generated. The decode-step observer runs on the generating thread, so a test can use it
 * to move the clock or to hold the generation at a given token.
 */
#include "workspace/models/GenerationRuntime.h"

#include "TinyRuntimeModels.h"
#include "workspace/models/LocalRuntimeError.h"
#include "workspace/models/SerialGate.h"
#include "workspace/models/engine/EngineError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <semaphore>
#include <string>

namespace sorvane::workspace {
namespace {

using namespace std::chrono_literals;
using concurrency::ManualMainLoop;
using test::startOn;
using tools::tinymodels::PlantedReply;

// Tokens of the planted reply before its end token: "<think>", two characters,
// "</think>", a line feed and the twelve characters of the sentence.
constexpr std::size_t kPlantedReplyTokens = 17;

class GenerationRuntimeTest : public ::testing::Test {
protected:
    ManualMainLoop main;
    SerialGate gate;

    // The models are not a member of the fixture because each test needs its own planted reply.
    std::unique_ptr<test::TinyRuntimeModels> install(PlantedReply reply) {
        return std::make_unique<test::TinyRuntimeModels>(main, reply);
    }
    // Sets the thread count to 2 over any value in the options; the observers are passed on as
    // given.
    std::unique_ptr<GenerationRuntime> runtime(test::TinyRuntimeModels& models, GenerationRuntimeOptions options = {}) {
        options.threads = 2;
        return std::make_unique<GenerationRuntime>(main, models.store, gate, std::move(options));
    }
    template <class T>
    void finish(const std::shared_ptr<test::Ended<T>>& call) {
        // On failure this returns from the helper only, and the test body continues.
        ASSERT_TRUE(test::runToEnd(main, call));
        EXPECT_FALSE(gate.isBusy()) << "the gate is free afterwards";
    }
};

TEST_F(GenerationRuntimeTest, TheSummaryIsThePlantedSentenceWithoutItsThinkBlock) {
    auto models = install(PlantedReply::sentenceAfterThinkBlock);
    auto generation = runtime(*models);
    auto call = startOn(main, generation->summarize("  \n晨风科技今天在北京召开新品发布会。\n\n"));
    finish(call);
    ASSERT_FALSE(call->failed()) << call->errorAs<std::exception>()->what();
    EXPECT_EQ(*call->result.value, tools::tinymodels::kPlantedSentence);
    EXPECT_EQ(gate.startedOperationCount(), 2) << "the load and the generation are gate jobs of their own";

    // The loaded model is kept.
    auto again = startOn(main, generation->summarize("第二篇"));
    finish(again);
    EXPECT_EQ(*again->result.value, tools::tinymodels::kPlantedSentence);
    // Each call adds two jobs, so the count goes from 2 to 4 although the model was already
    // loaded.
    EXPECT_EQ(gate.startedOperationCount(), 4) << "the cached load is still a gate job";
}

TEST_F(GenerationRuntimeTest, AReplyOfOnlyAThinkBlockIsEmptyOutput) {
    auto models = install(PlantedReply::thinkBlockOnly);
    auto generation = runtime(*models);
    auto call = startOn(main, generation->summarize("一段文字"));
    finish(call);
    // Nothing is left once the think block is removed, and that is reported as an error instead of
    // an empty summary.
    EXPECT_EQ(call->errorAs<LocalRuntimeError>(), LocalRuntimeError::emptyOutput());
}

TEST_F(GenerationRuntimeTest, InputIsTrimmedAndCutToItsFirst4000Characters) {
    auto models = install(PlantedReply::sentenceAfterThinkBlock);
    std::string sent;
    // Overwritten by each call, so it holds the message of the latest one. It is declared before
    // the runtime because the observer refers to it.
    auto generation = runtime(*models, {.onUserMessage = [&](const std::string& message) { sent = message; }});
    // The message is the fixed prompt, an empty line and then the text.
    const std::string prefix = std::string(GenerationRuntime::kUserPrompt) + "\n\n";

    struct Case {
        std::string name;
        std::string text;
        std::string expected;
    };
    std::string chinese;
    // The characters past the limit differ from those before it, so one character too many would
    // show up in the comparison.
    for (int i = 0; i < 5000; ++i) chinese += i < 4000 ? "文" : "尾";
    // Longer texts cost quadratic attention time, so the character counting
    // itself is covered in RuntimeTextTest.
    const std::vector<Case> cases{
        {"5000 characters keep 4000", "\n\n " + chinese + "\n", std::string(chinese, 0, 4000 * 3)},
        {"per-cent signs reach the message unchanged", "100%@ %d %%", "100%@ %d %%"},
    };
    for (const auto& c : cases) {
        auto call = startOn(main, generation->summarize(c.text));
        finish(call);
        EXPECT_FALSE(call->failed()) << c.name;
        // Compares inside EXPECT_TRUE, so a failure prints the size and not thousands of
        // characters.
        EXPECT_TRUE(sent == prefix + c.expected) << c.name << ": " << sent.size() << " bytes sent";
    }
}

TEST_F(GenerationRuntimeTest, ABlankTextIsEmptyInputWithoutAskingTheStore) {
    auto models = install(PlantedReply::sentenceAfterThinkBlock);
    models->store->deleteModel(LocalModelRole::textSummary);
    auto generation = runtime(*models);
    // Were the store asked, the deleted model would answer modelNotReady.
    for (const std::string text : {"", " \n\t\r\n", "\u3000\u00a0\u2028"}) {
        // The last text consists of an ideographic space, a no-break space and a line separator,
        // so blank is meant in the Unicode sense and not only for ASCII.
        auto call = startOn(main, generation->summarize(text));
        finish(call);
        EXPECT_EQ(call->errorAs<LocalRuntimeError>(), LocalRuntimeError::emptyInput());
    }
    EXPECT_EQ(gate.startedOperationCount(), 0);
}

TEST_F(GenerationRuntimeTest, ADeletedModelIsNotReady) {
    auto models = install(PlantedReply::sentenceAfterThinkBlock);
    auto generation = runtime(*models);
    auto first = startOn(main, generation->summarize("文字"));
    finish(first);
    ASSERT_FALSE(first->failed());
    // The first call has already loaded the model. The second must fail all the same, so the store
    // is asked before a loaded model is used again.
    models->store->deleteModel(LocalModelRole::textSummary);
    auto call = startOn(main, generation->summarize("文字"));
    finish(call);
    const auto error = call->errorAs<LocalRuntimeError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, LocalRuntimeError::modelNotReady(LocalModelRole::textSummary));
    EXPECT_STREQ(error->what(), "模型尚未就绪：文档一句话概述");
}

// The time limit is on the main loop's clock; the decode-step observer moves it
// past 60 s from the generating thread, as a slow machine would.
TEST_F(GenerationRuntimeTest, ALongGenerationPastTheLimitStopsAtItsNextStep) {
    auto models = install(PlantedReply::endless);
    // Written on the generating thread and read on the test's thread, hence atomic. It is declared
    // before the runtimes whose observers refer to it.
    std::atomic<std::size_t> steps{0};
    auto generation = runtime(*models, {.onDecodeStep = [&](std::size_t generated) {
                                            steps = generated;
                                            // 61 s is just past the limit of 60 s. The clock moves
                                            // only here, so the outcome does not depend on how
                                            // fast the machine is.
                                            if (generated == 5) main.clock().advance(61s);
                                        }});
    auto call = startOn(main, generation->summarize("很长的生成"));
    finish(call);
    EXPECT_EQ(call->errorAs<LocalRuntimeError>(), LocalRuntimeError::timedOut(60));
    // The limit is noticed between steps: the fifth token has been counted, and the sixth is not
    // made.
    EXPECT_EQ(steps.load(), 5u) << "no token after the limit passed";
    EXPECT_EQ(gate.activeCount(), 0);

    // Without the clock moving, the endless model runs to the token budget.
    auto full = runtime(*models, {.onDecodeStep = [&](std::size_t generated) { steps = generated; }});
    auto budget = startOn(main, full->summarize("很长的生成"));
    finish(budget);
    EXPECT_FALSE(budget->failed());
    EXPECT_EQ(steps.load(), GenerationRuntime::Limits::maxOutputTokens);
}

// The model spells "文" byte by byte; the budget of 220 tokens ends one byte
// into the 74th character, which is left out rather than shown as U+FFFD.
TEST_F(GenerationRuntimeTest, AReplyCutInsideACharacterEndsWithTheLastWholeOne) {
    auto models = install(PlantedReply::endlessBytes);
    auto generation = runtime(*models);
    auto call = startOn(main, generation->summarize("很长的生成"));
    finish(call);
    ASSERT_FALSE(call->failed()) << call->errorAs<std::exception>()->what();
    // 220 = 73 * 3 + 1, so one byte of the next character is left over. Should the budget change
    // to a multiple of three, the reply would no longer end inside a character and this test would
    // prove nothing; the assertion then stops the build.
    static_assert(GenerationRuntime::Limits::maxOutputTokens % 3 == 1);
    std::string expected;
    // The division rounds down, which gives the 73 whole characters.
    for (std::size_t i = 0; i < GenerationRuntime::Limits::maxOutputTokens / 3; ++i) expected += "文";
    EXPECT_EQ(*call->result.value, expected);
}

TEST_F(GenerationRuntimeTest, ACancelledCallerLetsTheGenerationFinishThenFailsCancelled) {
    auto models = install(PlantedReply::sentenceAfterThinkBlock);
    std::atomic<bool> reachedStep{false};
    std::atomic<std::size_t> steps{0};
    std::binary_semaphore resume(0);
    auto generation = runtime(*models, {.onDecodeStep = [&](std::size_t generated) {
                                            steps = generated;
                                            if (generated == 3) {
                                                reachedStep = true;
                                                // Holds the generating thread at its third token
                                                // until the test has cancelled the call.
                                                resume.acquire();
                                            }
                                        }});
    auto call = startOn(main, generation->summarize("一段文字"));
    // The loop has to be turned here, since the call was only started and needs it to get as far
    // as the generation.
    ASSERT_TRUE(main.runUntil([&] { return reachedStep.load(); }, 60s));
    // Cancelled while the generation is held, and released only afterwards, so the cancel falls in
    // the middle of the reply on every run.
    call->cancel.emit(asio::cancellation_type::all);
    resume.release();
    finish(call);
    EXPECT_TRUE(call->cancelled());
    // All 17 tokens are made although the cancel came at the third. Unlike the time limit, a
    // cancel by the caller does not stop the decoding.
    EXPECT_EQ(steps.load(), kPlantedReplyTokens) << "the generation ran to its end";
}

TEST_F(GenerationRuntimeTest, ConcurrentSummariesRunOneAfterAnother) {
    auto models = install(PlantedReply::sentenceAfterThinkBlock);
    auto generation = runtime(*models);
    auto first = startOn(main, generation->summarize("第一篇"));
    auto second = startOn(main, generation->summarize("第二篇"));
    // Uses runToEnd and not finish(), because the second call may hold the gate when the first one
    // ends.
    ASSERT_TRUE(test::runToEnd(main, first));
    finish(second);
    ASSERT_FALSE(first->failed());
    ASSERT_FALSE(second->failed());
    EXPECT_EQ(*first->result.value, *second->result.value) << "each call has a session of its own";
    EXPECT_EQ(gate.maxObservedConcurrency(), 1);
    // Two jobs for each call; the second call's load is counted as well.
    EXPECT_EQ(gate.startedOperationCount(), 4);
}

TEST_F(GenerationRuntimeTest, UnloadMakesTheNextCallLoadAgain) {
    auto models = install(PlantedReply::sentenceAfterThinkBlock);
    auto generation = runtime(*models);
    auto first = startOn(main, generation->loadContainer());
    finish(first);
    auto unloaded = startOn(main, generation->unload());
    finish(unloaded);
    auto second = startOn(main, generation->loadContainer());
    finish(second);
    ASSERT_FALSE(second->failed());
    // The first call still holds its container, so its address cannot have been used again, and
    // two different addresses mean two loads.
    EXPECT_NE(first->result.value->get(), second->result.value->get());
}

}  // namespace
}  // namespace sorvane::workspace
