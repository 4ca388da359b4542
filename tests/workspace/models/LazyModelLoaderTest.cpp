/*
 * Checks that LazyModelLoader shares a load in progress, keeps its result, and drops it for
 * another key, after an unload or after a failure. The maker behind it counts its calls and sleeps
 * for one second on the manual clock, so time passes only when a test says so. The usual order is
 * load, runUntilIdle to bring the maker to its sleep, then advance(1s) to let it finish.
 */
#include "workspace/models/LazyModelLoader.h"

#include "ModelTestSupport.h"
#include "platform/concurrency/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace sorvane::workspace {
namespace {

using namespace std::chrono_literals;
using concurrency::ManualMainLoop;
using test::startOn;

using Container = std::shared_ptr<const std::string>;

struct Maker {
    concurrency::Clock* clock;
    // Counts the makes that were started, including those that fail or whose caller is cancelled.
    int calls = 0;
    bool fail = false;
};

asio::awaitable<Container> makeContainer(Maker* maker, std::filesystem::path url) {
    // The number is taken before the sleep and ends up in the result, for example "/models/a#1",
    // so two makes of the same folder can be told apart.
    const int call = ++maker->calls;
    co_await concurrency::sleepFor(*maker->clock, 1s);
    // Read only after the sleep, so the value at that moment decides.
    if (maker->fail) throw std::runtime_error("weights unreadable");
    co_return std::make_shared<const std::string>(url.string() + "#" + std::to_string(call));
}

class LazyModelLoaderTest : public ::testing::Test {
protected:
    std::shared_ptr<test::Ended<Container>> load(std::string url, std::int64_t epoch) {
        return startOn(main, loader.load(url, epoch));
    }

    ManualMainLoop main;
    // Declared after main, whose clock it takes, and before loader, whose maker function points to
    // it.
    Maker maker{&main.clock()};
    LazyModelLoader<Container> loader{[this](std::filesystem::path url) { return makeContainer(&maker, std::move(url)); },
                                      main.executor()};
};

TEST_F(LazyModelLoaderTest, concurrentLoadsShareOneMake) {
    auto first = load("/models/a", 1);
    auto second = load("/models/a", 1);
    main.runUntilIdle();
    main.advance(1s);
    ASSERT_TRUE(first->done && second->done);
    EXPECT_EQ(maker.calls, 1);
    EXPECT_EQ(*first->result.value, *second->result.value);

    // This load ends without moving the clock, so it did not go through the maker's sleep.
    auto cached = load("/models/a", 1);
    main.runUntilIdle();
    ASSERT_TRUE(cached->done);
    EXPECT_EQ(*cached->result.value, *first->result.value);
    EXPECT_EQ(maker.calls, 1);
}

TEST_F(LazyModelLoaderTest, anotherEpochOrFolderLoadsAgain) {
    struct Case {
        std::string url;
        std::int64_t epoch;
    };
    // Each case changes one half of the key and keeps the other.
    for (const Case& next : {Case{"/models/a", 2}, Case{"/models/b", 1}}) {
        SCOPED_TRACE(next.url + " epoch " + std::to_string(next.epoch));
        // The loader lives on through both passes. In the second pass it last held epoch 2, so
        // epoch 1 must be made again for the count to reach 2: one result is kept, not one per
        // key.
        maker.calls = 0;
        auto first = load("/models/a", 1);
        main.runUntilIdle();
        main.advance(1s);
        auto second = load(next.url, next.epoch);
        main.runUntilIdle();
        main.advance(1s);
        ASSERT_TRUE(second->done);
        EXPECT_NE(*second->result.value, *first->result.value);
        EXPECT_EQ(maker.calls, 2);
    }
}

TEST_F(LazyModelLoaderTest, unloadDuringALoadCancelsItsCallerAndCachesNothing) {
    auto first = load("/models/a", 1);
    main.runUntilIdle();
    auto unload = startOn(main, loader.unload());
    main.runUntilIdle();
    // The unload ends before the clock moves, so it does not wait for the maker's sleep.
    ASSERT_TRUE(unload->done);
    main.advance(1s);
    ASSERT_TRUE(first->done);
    EXPECT_TRUE(first->cancelled());

    auto again = load("/models/a", 1);
    main.runUntilIdle();
    main.advance(1s);
    ASSERT_TRUE(again->done);
    EXPECT_FALSE(again->failed());
    // The second make shows that the result of the cancelled load was not kept.
    EXPECT_EQ(maker.calls, 2);
}

TEST_F(LazyModelLoaderTest, aFailedLoadLeavesNoTrace) {
    maker.fail = true;
    auto failed = load("/models/a", 1);
    main.runUntilIdle();
    main.advance(1s);
    ASSERT_TRUE(failed->done);
    ASSERT_TRUE(failed->errorAs<std::runtime_error>());

    maker.fail = false;
    auto retried = load("/models/a", 1);
    main.runUntilIdle();
    main.advance(1s);
    ASSERT_TRUE(retried->done);
    EXPECT_FALSE(retried->failed());
    // One failed make and one good one: the error is not kept and handed to the next caller.
    EXPECT_EQ(maker.calls, 2);
}

}  // namespace
}  // namespace sorvane::workspace
