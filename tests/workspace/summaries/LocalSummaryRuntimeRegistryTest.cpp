/*
 * Exercises the registry that hands out the current local summary runtime, and the authorization
 * objects that say whether content may be sent out. The registry's operations are coroutines, so
 * the tests drive each to its end with runNow on a local io_context before the next begins. Two
 * tests use threads: one races the first access to the shared registry, the other watches a
 * changed answer arrive on a second thread.
 */
#include "workspace/summaries/LocalSummaryRuntimeRegistry.h"
#include "workspace/summaries/OutboundContentAuthorization.h"

#include "SummaryTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <future>
#include <thread>

namespace sorvane::workspace {
namespace {

// Puts its own name in front of the text, so a result such as "local:b@2:text" tells which runtime
// produced it.
class NamedRuntime final : public LocalSummaryGenerating {
public:
    explicit NamedRuntime(std::string name) : name_(std::move(name)) {}
    std::string identifier() const override { return name_; }
    asio::awaitable<SummaryResult<std::string, LocalSummaryError>> summarize(std::string text,
                                                                            SummaryGenerationConfig) override
    {
        co_return name_ + ":" + text;
    }

private:
    std::string name_;
};

// Must stay the only use of the shared registry in this program, so that
// both threads here are the first to reach it.
TEST(LocalSummaryRuntimeRegistryTest, FirstUsesOnTwoThreadsGetOneRegistry)
{
    // Holds both threads until each has arrived, so that their first calls to shared() overlap;
    // without it one could be done before the other starts.
    std::barrier start(2);
    auto firstUse = [&start] {
        start.arrive_and_wait();
        return &LocalSummaryRuntimeRegistry::shared();
    };
    auto a = std::async(std::launch::async, firstUse);
    auto b = std::async(std::launch::async, firstUse);
    EXPECT_EQ(a.get(), b.get());
}

TEST(LocalSummaryRuntimeRegistryTest, RegisterReplaceAndClear)
{
    asio::io_context context;
    LocalSummaryRuntimeRegistry registry(context.get_executor());
    EXPECT_EQ(test::runNow(context, registry.current()), nullptr);
    // Clearing a registry that holds nothing must also run to its end.
    test::runNow(context, registry.clear());

    auto a = std::make_shared<NamedRuntime>("local:a@1");
    auto b = std::make_shared<NamedRuntime>("local:b@2");
    test::runNow(context, registry.registerRuntime(a));
    test::runNow(context, registry.registerRuntime(b));
    auto held = test::runNow(context, registry.current());
    EXPECT_EQ(held, b);

    test::runNow(context, registry.clear());
    EXPECT_EQ(test::runNow(context, registry.current()), nullptr);
    // A reader keeps what it read after the clear.
    b.reset();
    // With the registry cleared and b reset, held must keep the runtime alive for this call.
    auto result = test::runNow(context, held->summarize("text", SummaryGenerationConfig::defaultConfig()));
    EXPECT_EQ(result.value(), "local:b@2:text");
}

TEST(OutboundAuthorizationTest, ConstantAnswers)
{
    EXPECT_FALSE(ConstantOutboundAuthorization(false).isAuthorized());
    EXPECT_TRUE(ConstantOutboundAuthorization(true).isAuthorized());
}

TEST(OutboundAuthorizationTest, ChangeIsSeenOnAnotherThread)
{
    MutableOutboundAuthorization authorization(false);
    EXPECT_FALSE(authorization.isAuthorized());

    // The flag is flipped only after the reader has seen false, so the reader meets the change
    // itself and not just the final value.
    std::promise<void> sawFalse;
    std::atomic<bool> released{false};
    std::thread reader([&] {
        EXPECT_FALSE(authorization.isAuthorized());
        sawFalse.set_value();
        // Waits on the change itself; the test's own time-out bounds it.
        while (!authorization.isAuthorized()) std::this_thread::yield();
        released = true;
    });
    sawFalse.get_future().wait();
    authorization.setAuthorized(true);
    reader.join();
    EXPECT_TRUE(released);
    EXPECT_TRUE(authorization.authorized());
}

}  // namespace
}  // namespace sorvane::workspace
